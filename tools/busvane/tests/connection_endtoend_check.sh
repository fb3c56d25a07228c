#!/usr/bin/env bash
# The real program under the X display against the stand-in gateway tool,
# with a HOME of its own: New connection (Ctrl+N), Accept (Return), traffic
# for a few seconds, close the message window while traffic flows (Window >
# Close), open another, quit with it open (Ctrl+Q). The gateway's request log
# shows the dialog's requests for both connections; the program ends with
# exit code 0 and without a sanitizer report.
#   connection_endtoend_check.sh <busvane executable> <corvexsim executable>
# Exit code 77 (skipped) without a display or without xdotool.
set -euo pipefail
program=$1
sim=$2
address=127.0.10.50
if [ -z "${DISPLAY:-}" ] || ! command -v xdotool >/dev/null; then
  echo "end-to-end check skipped: needs DISPLAY and xdotool"
  exit 77
fi

home=$(mktemp -d)
pid=""
sim_pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  if [ -n "$sim_pid" ]; then kill -TERM "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT

simlog="$home/sim.txt"

fail() {
  echo "FAILED: $*" >&2
  for f in "$home/out.txt" "$simlog"; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -n 40 "$f" >&2; }
  done
  exit 1
}

. "$(dirname "$0")/xwindows.sh"

# The command words client n sent, in order, one per line.
requests_of() {  # requests_of <client>
  sed -n "s/^\[5001\] client $1: 0x\([0-9a-f]*\) .*/\1/p" "$simlog"
}

# Ctrl+N, then Return on the connection dialog (Accept is its default button).
new_connection() {  # new_connection <client number the gateway will give it>
  local attempt dialog
  for attempt in 1 2 3 4 5; do
    xdotool windowfocus --sync "$main"
    xdotool key ctrl+n
    if dialog=$(wait_window "Create new connection " 5); then
      xdotool windowfocus --sync "$dialog"
      xdotool key Return
      wait_log "^\[5001\] client $1: 0x0220 " 30 || fail "connection $1: no SET_FILTER in the gateway's log"
      return 0
    fi
  done
  fail "the connection dialog did not open"
}

"$sim" --address "$address" --port 5001 --bus-rate 20000 --bus-length any --bus-canopen-every 500 \
  >"$simlog" 2>&1 &
sim_pid=$!
wait_log 'corvexsim: running' 30 || fail "the stand-in gateway did not start"

mkdir -p "$home/.foxrc/Ludrafen GmbH"
printf '[SETTINGS]\nipaddress=%s\n' "$address" >"$home/.foxrc/Ludrafen GmbH/Busvane"
HOME="$home" "$program" >"$home/out.txt" 2>&1 &
pid=$!
main=$(wait_window Busvane 60) || fail "no main window"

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
# when they are applied, GET_GLOBALS, SET_FILTER, SET_CONFIG (capture on).
for client in 1 2; do
  words=$(requests_of "$client" | tr '\n' ' ')
  case "$words" in
    "0201 0205 "*"0208 0220 0205 "*) ;;
    *) fail "connection $client: requests $words" ;;
  esac
done
echo "connection end-to-end check passed"
