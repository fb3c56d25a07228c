#!/usr/bin/env bash
# The real program under the X display against the stand-in gateway tool,
# with a HOME of its own, driven by keyboard:
#   run 1, the CAN send window: New connection (Ctrl+N, Return), Connection >
#     Send, identifier 0x123 typed, Alt+S: the gateway logs the WRITE of
#     identifier 0x123 with eight zero bytes; Ctrl+Q.
#   run 2, the CANopen send window with the example send script counter.lua:
#     New connection, Connection > Send, Alt+S: the gateway logs the NMT
#     "operational" to node 2 (identifier 0, bytes 01 02); "Start LUA Send":
#     the gateway logs the script's counting frames on identifier 0x100;
#     closing the dialog ends the script; Ctrl+Q.
#   run 3, a send script that waits in a C function for ever (opening a FIFO
#     that no one writes), in a copy of the program beside it: the dialog
#     closes at once, the "Lua error" box says that the script is left
#     running, and Ctrl+Q ends the program within the 5 s limit and a
#     client's time-out, the script still waiting.
# Every run ends with exit code 0 and without a sanitizer report.
#   send_endtoend_check.sh <busvane executable> <corvexsim executable>
# Exit code 77 (skipped) without a display or without xdotool.
set -euo pipefail
program=$1
sim=$2
address=127.0.15.60
. "$(dirname "$0")/gatewaycheck.sh"

quit() {  # quit [seconds to end in]
  xdotool windowfocus --sync "$main"
  xdotool key ctrl+q
  wait_exit "${1:-60}"
  [ "$status" -eq 0 ] || fail "exit code $status after Ctrl+Q"
  if grep -q 'Sanitizer' "$home/out.txt"; then fail "sanitizer report"; fi
}

# Connection > Send (the entry after Suspend; Resume is greyed while capturing).
open_send() {  # open_send <dialog title>; sets dialog
  local attempt
  for attempt in 1 2 3 4 5; do
    xdotool windowfocus --sync "$main"
    xdotool key alt+c
    sleep 0.3
    xdotool key Down Down Return
    if dialog=$(wait_window "$1" 5); then
      xdotool windowfocus --sync "$dialog"
      return 0
    fi
    xdotool key Escape
  done
  fail "the dialog \"$1\" did not open"
}

close_dialog() {  # close_dialog <dialog title> [seconds to close in]
  xdotool windowfocus --sync "$dialog"
  xdotool key Escape
  wait_gone "$1" "${2:-30}" || fail "the dialog \"$1\" did not close within ${2:-30} s"
}

start_gateway "$sim" --address "$address" --port 5001

mkdir -p "$(dirname "$settings")"
printf '[SETTINGS]\nipaddress=%s\nUseCANOpenSend=false\nUseLuaSend=false\n' "$address" >"$settings"

echo "run 1: a CAN telegram by hand"
start_program
new_connection 1
open_send "Send CAN telegram"
# The first field takes the identifier; Alt+S is "&SEND".
xdotool key Tab
xdotool type 0x123
xdotool key alt+s
wait_log '^\[5001\] client 1: 0x0203 WRITE #[0-9]+ 23 01 00 00 00 00 00 00 00 00 00 00 00$' 30 ||
  fail "the hand-made telegram did not reach the gateway"
close_dialog "Send CAN telegram"
quit

echo "run 2: a CANopen NMT and the example send script"
sed -i 's/^UseCANOpenSend=.*/UseCANOpenSend=true/; s/^UseLuaSend=.*/UseLuaSend=true/; /^LuaSend=/d' "$settings"
sed -i 's/^\[SETTINGS\]$/[SETTINGS]\nLuaSend=counter.lua/' "$settings"
start_program
new_connection 2
open_send "Send CANOpen telegram"
xdotool key alt+s
wait_log '^\[5001\] client 2: 0x0203 WRITE #[0-9]+ 00 00 00 00 00 01 02$' 30 ||
  fail "the NMT telegram did not reach the gateway"
# "&SEND" has the focus; before it: the interval check button, then "Start LUA Send".
xdotool key shift+Tab shift+Tab space
wait_log '^\[5001\] client 2: 0x0203 WRITE #[0-9]+ 00 01 00 00 00 02 00 00 00 00 00 00 00$' 30 ||
  fail "the send script's counting frames did not reach the gateway"
close_dialog "Send CANOpen telegram"
quit

echo "run 3: a send script that waits in a C function for ever"
copy="$home/program"
mkdir -p "$copy/lua/send"
cp "$program" "$copy/"
if [ -d "$(dirname "$program")/de" ]; then cp -r "$(dirname "$program")/de" "$copy/"; fi
program="$copy/$(basename "$program")"
mkfifo "$home/fifo"
printf 'function runsend(h)\n  io.open([[%s]], "w"):close()\n  io.open([[%s]], "r"):read()\nend\n' \
  "$home/waiting" "$home/fifo" >"$copy/lua/send/waiting.lua"
sed -i 's/^LuaSend=.*/LuaSend=waiting.lua/' "$settings"
start_program
new_connection 3
open_send "Send CANOpen telegram"
# "Start &LUA Send".
xdotool key alt+l
deadline=$((SECONDS + 30))
until [ -e "$home/waiting" ]; do
  [ $SECONDS -lt $deadline ] || fail "the send script did not start"
  sleep 0.1
done
close_dialog "Send CANOpen telegram" 3
box=$(wait_window "Lua error" 10) || fail "no \"Lua error\" box for the script left running"
xdotool windowfocus --sync "$box"
xdotool key Return
wait_gone "Lua error" 10 || fail "the \"Lua error\" box did not close"
quit 15
echo "send end-to-end check passed"
