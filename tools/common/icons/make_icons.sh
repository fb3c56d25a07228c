#!/usr/bin/env bash
# Draws the faces of the shared dialogs' toggle buttons as GIF files
# (ImageMagick). The GIFs are kept in the repository and compiled in with
# reswrap; run this only to change a picture. Transparent parts become FOX's
# transparent colour; outlines are black, so a disabled face keeps its shape.
set -euo pipefail
cd "$(dirname "$0")"
mk() {  # mk <name> <size> <draw args...>
  local name=$1 size=$2; shift 2
  convert -size "$size" xc:none +antialias "$@" -background none -flatten -channel A -threshold 50% +channel \
    -transparent none "$name.gif"
}
# A lamp: lit green when the line is on, dark grey when it is off.
mk toggleon 16x16 -fill '#20d020' -stroke black -draw 'circle 7.5,7.5 7.5,1' \
  -fill '#b0ffb0' -stroke none -draw 'circle 5.5,5.5 5.5,4'
mk toggleoff 16x16 -fill '#909090' -stroke black -draw 'circle 7.5,7.5 7.5,1' \
  -fill '#c0c0c0' -stroke none -draw 'circle 5.5,5.5 5.5,4.5'
