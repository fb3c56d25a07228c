# The common part of the end-to-end checks against the stand-in gateway tool,
# sourced by them after they set program (the busvane executable): skips
# (exit code 77) without a display or without xdotool; a HOME of its own
# with the settings file path in settings; the program's output in
# $home/out.txt, the gateway's in simlog; at exit the program and the gateway
# end and the HOME goes. Brings the window helpers of xwindows.sh and fail.
if [ -z "${DISPLAY:-}" ] || ! command -v xdotool >/dev/null; then
  echo "end-to-end check skipped: needs DISPLAY and xdotool"
  exit 77
fi

home=$(mktemp -d)
pid=""
sim_pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$home"
}
trap cleanup EXIT
settings="$home/.foxrc/Ludrafen GmbH/Busvane"
simlog="$home/sim.txt"

fail() {
  echo "FAILED: $*" >&2
  for f in "$home/out.txt" "$simlog"; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -n 40 "$f" >&2; }
  done
  exit 1
}

. "$(dirname "${BASH_SOURCE[0]}")/xwindows.sh"

# Starts the stand-in gateway tool with the given options and waits until it runs.
start_gateway() {  # start_gateway <corvexsim executable> <options...>
  local simulator=$1
  shift
  "$simulator" "$@" >"$simlog" 2>&1 &
  sim_pid=$!
  wait_log 'corvexsim: running' 30 || fail "the stand-in gateway did not start"
}

# Starts the program with the HOME of the check; sets pid and main.
start_program() {
  HOME="$home" "$program" >"$home/out.txt" 2>&1 &
  pid=$!
  main=$(wait_window Busvane 60) || fail "no main window"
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
