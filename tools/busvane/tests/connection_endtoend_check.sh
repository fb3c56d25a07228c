#!/usr/bin/env bash
# The real program under the X display against the stand-in gateway tool,
# with a HOME of its own: New connection (Ctrl+N), Accept (Return), traffic
# for a few seconds, close the message window while traffic flows (Window >
# Close), open another, quit with it open (Ctrl+Q). The gateway's request log
# shows the dialog's requests for both connections and each one's CLOSE; the
# program ends with exit code 0 and without a sanitizer report.
#   connection_endtoend_check.sh <busvane executable> <corvexsim executable>
# Exit code 77 (skipped) without a display or without xdotool.
set -euo pipefail
program=$1
sim=$2
address=127.0.10.50
. "$(dirname "$0")/gatewaycheck.sh"

# The command words client n sent, in order, one per line.
requests_of() {  # requests_of <client>
  sed -n "s/^\[5001\] client $1: 0x\([0-9a-f]*\) .*/\1/p" "$simlog"
}

start_gateway "$sim" --address "$address" --port 5001 --bus-rate 20000 --bus-length any --bus-canopen-every 500

mkdir -p "$(dirname "$settings")"
printf '[SETTINGS]\nipaddress=%s\n' "$address" >"$settings"
start_program

echo "connection 1: New connection, Accept, traffic"
new_connection 1
sleep 3

echo "connection 1: Window > Close while traffic flows"
closed=""
for attempt in 1 2 3 4 5; do
  xdotool windowfocus --sync "$main"
  xdotool key alt+w
  sleep 0.3
  # Tile horizontally, Tile vertically, Cascade, Close.
  xdotool key Down Down Down Down Return
  if wait_log '^\[5001\] client 1 disconnected' 5; then closed=1; break; fi
  xdotool key Escape
done
[ -n "$closed" ] || fail "closing the message window did not end connection 1"

echo "connection 2: New connection, Accept; quit with it open"
new_connection 2
sleep 2
xdotool windowfocus --sync "$main"
xdotool key ctrl+q
wait_exit 60
[ "$status" -eq 0 ] || fail "exit code $status after Ctrl+Q"
grep -q 'Sanitizer' "$home/out.txt" && fail "sanitizer report"
wait_log '^\[5001\] client 2 disconnected' 10 || fail "connection 2 still open after quitting"

# Each connection: OPEN, SET_CONFIG (capture off), then, after the globals
# when they are applied, GET_GLOBALS, SET_FILTER, SET_CONFIG (capture on);
# last CLOSE, when its window was closed and when the program quit.
for client in 1 2; do
  words=$(requests_of "$client" | tr '\n' ' ')
  case "$words" in
    "0201 0205 "*"0208 0220 0205 "*"0202 ") ;;
    *) fail "connection $client: requests $words" ;;
  esac
done
echo "connection end-to-end check passed"
