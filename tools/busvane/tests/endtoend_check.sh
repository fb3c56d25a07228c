#!/usr/bin/env bash
# The real program under the X display, with a HOME of its own:
#   1. start, choose German in the option dialog (keyboard), quit with Ctrl+Q:
#      exit code 0 and the settings file holds locale=de;
#   2. start again: the option dialog now has its German title; choose
#      English, then end the program with SIGTERM: the settings file still
#      holds locale=de (a signal exit does not write the store).
#   endtoend_check.sh <busvane executable>
# Exit code 77 (skipped) without a display or without xdotool.
set -euo pipefail
program=$1
if [ -z "${DISPLAY:-}" ] || ! command -v xdotool >/dev/null; then
  echo "end-to-end check skipped: needs DISPLAY and xdotool"
  exit 77
fi

home=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT
settings="$home/.foxrc/Ludrafen GmbH/Busvane"

fail() { echo "FAILED: $*" >&2; [ -f "$home/out.txt" ] && tail -n 40 "$home/out.txt" >&2; exit 1; }

. "$(dirname "$0")/xwindows.sh"

start() {
  HOME="$home" "$program" >"$home/out.txt" 2>&1 &
  pid=$!
  main=$(wait_window Busvane 60) || fail "no main window"
}

# Extras -> Options through the menu mnemonics; the menu pops up
# asynchronously, so the keys are sent again until the dialog shows.
open_options() {  # open_options <dialog title>
  local attempt id
  for attempt in 1 2 3 4 5; do
    xdotool windowfocus --sync "$main"
    xdotool key alt+x
    xdotool key alt+o
    if id=$(wait_window "$1" 3); then dialog=$id; return 0; fi
    xdotool key Escape
  done
  fail "option dialog \"$1\" did not open"
}

# The language list box is two fields before the Accept button.
choose_language() {  # choose_language <Up|Down> <count>
  xdotool windowfocus --sync "$dialog"
  xdotool key shift+Tab shift+Tab
  for _ in $(seq "$2"); do xdotool key "$1"; done
  xdotool key Return
  local info
  info=$(wait_window Info 10) || fail "no restart notice after accepting"
  xdotool windowfocus --sync "$info"
  xdotool key Return
  wait_gone Info 10 || fail "restart notice did not close"
}

echo "run 1: choose German, quit with Ctrl+Q"
start
open_options "Program options"
choose_language Down 2
xdotool windowfocus --sync "$main"
xdotool key ctrl+q
wait_exit 60
[ "$status" -eq 0 ] || fail "exit code $status after Ctrl+Q"
[ -f "$settings" ] || fail "settings file not written: $settings"
grep -qx 'locale=de' "$settings" || fail "settings file lacks locale=de: $(cat "$settings")"

echo "run 2: German at start, choose English, end with SIGTERM"
start
open_options "Programmoptionen"
choose_language Up 1
kill -TERM "$pid"
wait_exit 60
[ "$status" -eq 0 ] || fail "exit code $status after SIGTERM"
grep -qx 'locale=de' "$settings" || fail "a signal exit changed the settings file: $(cat "$settings")"
echo "end-to-end check passed"
