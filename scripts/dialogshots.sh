#!/usr/bin/env bash
# The pictures of scripts/screenshot.sh's "dialogs" view, taken on its
# virtual display with its stand-in gateway running:
#   dialogshots.sh <program> <file.png> <en|de> <gateway address> <settings file>
# saves file-<page>.png: the five pages of the new-connection dialog and of
# the properties dialog (program started with "-admin", so that the admin
# widgets show too), each list box that can be used dropped down
# (file-<page>-list<n>.png, the whole screen), the CAN send dialog, the
# device info, the options, the digital IO and, in a second run, the CANopen
# send dialog with its lists.
set -euo pipefail
program=$1 out=$2 language=$3 address=$4 settings=$5
home=$(dirname "$settings")
base=${out%.png}
pid=""

shot() {  # shot <window id> <name>: the window, or the whole screen for "root"
  sleep 0.5
  import -window "$1" "$base-$2.png"
  echo "dialogshots: $base-$2.png"
}

# The id of a visible window whose title matches, within 10 seconds.
window() {  # window <extended regex of the title>
  local deadline=$((SECONDS + 10)) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  echo "dialogshots: no window \"$1\"" >&2
  return 1
}

start() {  # start <settings lines>
  printf '[SETTINGS]\nlocale=%s\nipaddress=%s\n%s' "$language" "$address" "$1" >"$settings"
  "$program" -admin >"$home/out.txt" 2>&1 &
  pid=$!
  main=$(window '^Busvane$')
}

close() {  # close <dialog id>
  local deadline=$((SECONDS + 10))
  xdotool windowfocus "$1" key Escape
  while xdotool search --onlyvisible --name . | grep -qx "$1" && [ $SECONDS -lt $deadline ]; do
    sleep 0.1
  done
}

quit() {
  xdotool windowfocus --sync "$main" key ctrl+q
  wait "$pid" || true
}

# The entries of the connection menu as the keyboard reaches them (Resume is greyed while capturing).
connection_menu() {  # connection_menu <number of Down presses>
  xdotool windowfocus --sync "$main"
  if [ "$language" = de ]; then xdotool key alt+v; else xdotool key alt+c; fi
  sleep 0.3
  for _ in $(seq "$1"); do xdotool key Down; done
  xdotool key Return
}

# The page buttons are the last five windows of the dialog's tree (leaves,
# listed from the bottom up): a click on each shows its page.
pages() {  # pages <dialog id> <prefix>
  local page x y
  local -a corners
  mapfile -t corners < <(xwininfo -tree -id "$1" | grep . | tail -n 5 | tac | sed -E 's/.* \+(-?[0-9]+)\+(-?[0-9]+)$/\1 \2/')
  for page in network mask range global window; do
    read -r x y <<<"${corners[0]}"
    corners=("${corners[@]:1}")
    xdotool mousemove --sync $((x + 10)) $((y + 10))
    sleep 0.2
    xdotool click 1
    shot "$1" "$2-$page"
    drops "$1" "$2-$page"
  done
}

# Every list box of the dialog that can be seen and used dropped down in
# turn (its arrow is a window about 15 pixels wide and 19 high), the screen
# with it; a second click takes the list up again.
drops() {  # drops <dialog id> <prefix>
  local arrow ax ay n=0
  for arrow in $(xwininfo -tree -id "$1" | awk '/ 1[0-9]x19[+]/ {print $1}'); do
    xwininfo -id "$arrow" | grep -q 'Map State: IsViewable' || continue
    read -r ax ay < <(xwininfo -id "$arrow" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
                                                    END {print x, y}')
    n=$((n + 1))
    xdotool mousemove --sync $((ax + 5)) $((ay + 5))
    sleep 0.2
    xdotool click 1
    shot root "$2-list$n"
    xdotool click 1
    sleep 0.3
  done
}

connect_title='^(Create new connection|Neue Verbindung anlegen) $'
start 'UseCANOpenSend=false
'
xdotool windowfocus --sync "$main" key ctrl+n
dialog=$(window "$connect_title")
pages "$dialog" new
close "$dialog"
xdotool windowfocus --sync "$main" key ctrl+n
dialog=$(window "$connect_title")
xdotool windowfocus --sync "$dialog" key Return
sleep 2
shot "$main" main

connection_menu 4
dialog=$(window '^(Connection properties|Verbindungseigenschaften)$')
pages "$dialog" properties
close "$dialog"

connection_menu 2
dialog=$(window '^(Send CAN telegram|CAN-Telegramm senden)$')
shot "$dialog" send
close "$dialog"

connection_menu 5
dialog=$(window '^Corvex')
shot "$dialog" info
close "$dialog"

xdotool windowfocus --sync "$main" key alt+x
sleep 0.3
xdotool key Down Down Return
dialog=$(window '^(Program options|Programmoptionen)$')
shot "$dialog" options
close "$dialog"

xdotool windowfocus --sync "$main" key alt+x
sleep 0.3
xdotool key Down Return
dialog=$(window '^Digital')
shot "$dialog" digitalio
close "$dialog"
quit

start 'UseCANOpenSend=true
UseLuaSend=true
LuaSend=counter.lua
'
xdotool windowfocus --sync "$main" key ctrl+n
dialog=$(window "$connect_title")
xdotool windowfocus --sync "$dialog" key Return
sleep 2
connection_menu 2
dialog=$(window '^(Send CANOpen telegram|CANopen-Telegramm senden)$')
shot "$dialog" canopen
drops "$dialog" canopen
close "$dialog"
quit
