#!/usr/bin/env bash
# Draws the program's icons and logo as GIF files (ImageMagick). The GIFs are
# kept in the repository and compiled in with reswrap; run this only to
# change a picture. Transparent parts become FOX's transparent colour.
# Outlines are black: FOX draws a disabled icon from its darkest pixels only.
set -euo pipefail
cd "$(dirname "$0")"
font=DejaVu-Sans-Bold
mk() {  # mk <name> <size> <draw args...>
  local name=$1 size=$2; shift 2
  convert -size "$size" xc:none +antialias "$@" -background none -flatten -channel A -threshold 50% +channel \
    -transparent none "$name.gif"
}
# Connection: two gateway boxes linked by a cable, green plus.
mk new 16x16 -fill '#3060c0' -stroke '#102040' -draw 'rectangle 0,9 5,14' -draw 'rectangle 10,9 15,14' \
  -stroke '#102040' -draw 'line 5,11 10,11' -stroke '#108010' -strokewidth 2 -draw 'line 11,1 11,7' -draw 'line 8,4 14,4'
mk quit 16x16 -fill '#d02020' -stroke '#600000' -draw 'circle 7.5,7.5 7.5,0.5' \
  -stroke white -strokewidth 2 -draw 'line 4.5,4.5 10.5,10.5' -draw 'line 10.5,4.5 4.5,10.5'
mk about 16x16 -fill '#2050b0' -stroke '#102050' -draw 'circle 7.5,7.5 7.5,0.5' \
  -stroke none -fill white -draw 'rectangle 6.5,6.5 8.5,12' -draw 'rectangle 6.5,3 8.5,4.5'
mk help 16x16 -fill '#2080d0' -stroke '#104060' -draw 'circle 7.5,7.5 7.5,0.5' \
  -stroke none -fill white -font $font -pointsize 12 -gravity center -annotate +0+0 '?'
mk settings 16x16 -fill '#707070' -stroke '#303030' -draw 'circle 7.5,7.5 7.5,1.5' \
  -stroke '#303030' -strokewidth 2 -draw 'line 7.5,0 7.5,15' -draw 'line 0,7.5 15,7.5' \
  -draw 'line 2.5,2.5 12.5,12.5' -draw 'line 12.5,2.5 2.5,12.5' -fill '#c0c0c0' -stroke none -draw 'circle 7.5,7.5 7.5,5'
mk options 16x16 -stroke '#404040' -strokewidth 1 -draw 'line 1,3 14,3' -draw 'line 1,8 14,8' -draw 'line 1,13 14,13' \
  -fill '#e08020' -stroke '#603000' -draw 'rectangle 3,1 6,5' -draw 'rectangle 9,6 12,10' -draw 'rectangle 5,11 8,15'
mk info 16x16 -fill '#fff8c0' -stroke '#806000' -draw 'rectangle 2,0 13,15' \
  -stroke none -fill '#2050b0' -draw 'rectangle 6.5,6 8.5,13' -draw 'rectangle 6.5,2 8.5,4'
mk resume 16x16 -fill '#20a020' -stroke black -draw 'polygon 3,1 14,7.5 3,14'
mk suspend 16x16 -fill '#e0a000' -stroke black -draw 'rectangle 3,1 6,14' -draw 'rectangle 9,1 12,14'
mk send 16x16 -fill '#f0f0f0' -stroke black -draw 'rectangle 0,3 10,12' -draw 'line 0,3 5,8' -draw 'line 10,3 5,8' \
  -fill '#2060d0' -stroke black -draw 'polygon 9,6 13,6 13,3 15,8 13,13 13,10 9,10'
mk clear 16x16 -fill white -stroke black -draw 'rectangle 1,0 12,15' -stroke '#a0a0a0' -draw 'line 3,3 10,3' \
  -draw 'line 3,6 10,6' -stroke '#d02020' -strokewidth 2 -draw 'line 7,8 14,15' -draw 'line 14,8 7,15'
mk digitalio 16x16 -stroke '#808080' -draw 'line 3,0 3,15' -draw 'line 7,0 7,15' -draw 'line 11,0 11,15' \
  -fill '#202020' -stroke black -draw 'rectangle 1,3 14,12' -fill '#40e040' -stroke none -draw 'circle 4,7.5 4,6'
# Main window icon: a vane over two bus lines.
mk busvane32 32x32 -stroke '#0c2550' -strokewidth 2 -draw 'line 16,13 16,27' -strokewidth 1 \
  -fill '#1e4fa0' -draw 'polygon 3,8 19,8 19,3 29,11 19,19 19,14 3,14' -fill '#f0c020' -draw 'polygon 3,8 9,8 6,11 9,14 3,14 5,11' \
  -stroke '#c04010' -strokewidth 2 -draw 'line 1,24 31,24' -stroke '#10a040' -draw 'line 1,29 31,29'
mk busvane16 16x16 -stroke '#0c2550' -draw 'line 8,7 8,13' \
  -fill '#1e4fa0' -draw 'polygon 1,4 9,4 9,1 15,5.5 9,10 9,7 1,7' \
  -stroke '#c04010' -draw 'line 0,12 15,12' -stroke '#10a040' -draw 'line 0,15 15,15'
# Connection dialog panels.
mk network32 32x32 -fill '#3060c0' -stroke '#102040' -draw 'rectangle 2,2 13,11' -draw 'rectangle 18,2 29,11' \
  -draw 'rectangle 10,20 21,29' -stroke '#202020' -strokewidth 2 -draw 'line 8,12 8,16' -draw 'line 24,12 24,16' \
  -draw 'line 8,16 24,16' -draw 'line 16,16 16,20'
mk filter32 32x32 -fill '#e0a020' -stroke '#604000' -draw 'polygon 2,3 30,3 19,16 19,28 13,24 13,16'
mk global20 20x20 -fill '#50a0e0' -stroke '#104070' -draw 'circle 9.5,9.5 9.5,0.5' -fill none \
  -draw 'ellipse 9.5,9.5 4,9 0,360' -draw 'line 0.5,9.5 18.5,9.5' -draw 'line 2,5 17,5' -draw 'line 2,14 17,14'
mk window20 20x20 -fill white -stroke '#303030' -draw 'rectangle 0,1 19,18' -fill '#2050b0' -draw 'rectangle 0,1 19,5' \
  -stroke '#a0a0a0' -draw 'line 3,9 16,9' -draw 'line 3,12 16,12' -draw 'line 3,15 12,15'
# Option dialog's language tab.
mk language46x51 46x51 -fill '#f8f8f8' -stroke '#304060' -strokewidth 2 -draw 'roundrectangle 2,4 34,30 5,5' \
  -draw 'polygon 8,30 16,30 8,38' -fill '#2050b0' -stroke none -font $font -pointsize 15 -annotate +7+23 'Aa' \
  -fill '#fff0b0' -stroke '#806000' -draw 'roundrectangle 14,22 44,46 5,5' -fill '#c04010' -stroke none \
  -pointsize 14 -annotate +19+40 'Öü'
# About box logo, 71 by 228: the vane above the name written upwards.
tmp=$(mktemp -d)
convert -background none -fill white -font $font -pointsize 26 label:Busvane -rotate 270 "$tmp/name.png"
convert -size 71x228 gradient:'#dce8f8'-'#5b7fb8' \
  -stroke '#0c2550' -strokewidth 2 -draw 'line 35,40 35,70' -strokewidth 1 \
  -fill '#1e4fa0' -draw 'polygon 10,20 42,20 42,10 62,28 42,46 42,36 10,36' \
  -fill '#f0c020' -draw 'polygon 10,20 22,20 16,28 22,36 10,36 14,28' \
  -stroke '#c04010' -strokewidth 2 -draw 'line 6,74 64,74' -stroke '#10a040' -draw 'line 6,80 64,80' \
  "$tmp/name.png" -gravity south -geometry +0+12 -composite logo.gif
rm -rf "$tmp"
