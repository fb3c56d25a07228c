#!/usr/bin/env bash
# Runs what the build has produced.
#   scripts/run.sh [busvane options]   the stand-in gateway on 127.0.0.1 (CAN port
#                                      5001 with bus traffic and a few CANopen
#                                      indications), then Busvane; quitting
#                                      Busvane ends the stand-in gateway
#   scripts/run.sh --alone [options]   Busvane alone, for a real gateway
#   scripts/run.sh --sim [options]     the stand-in gateway alone (Ctrl+C ends it)
# Busvane needs an X display and says how to get one when there is none.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUSVANE_BUILD_DIR:-build}
program=$build/tools/busvane/busvane
sim=$build/tools/corvexsim/corvexsim

# Busvane's hint for a machine without a display names this script, so that
# the stand-in gateway starts on the virtual display too.
start_command() {  # start_command <arguments of this script...>
  local command="./scripts/run.sh" argument
  for argument in "$@"; do command+=" $(printf '%q' "$argument")"; done
  echo "$command"
}
BUSVANE_START_COMMAND=$(start_command "$@")
export BUSVANE_START_COMMAND

need() {  # need <file> <what>
  if [ ! -x "$1" ]; then
    echo "run: $2 is not built yet ($1): cmake -S . -B $build -G Ninja && cmake --build $build" >&2
    exit 1
  fi
}

case "${1:-}" in
  --sim)
    shift
    need "$sim" "the stand-in gateway"
    echo "run: starting the stand-in gateway (Ctrl+C ends it)"
    exec "$sim" "$@"
    ;;
  --alone)
    shift
    need "$program" "Busvane"
    exec "$program" "$@"
    ;;
esac

need "$program" "Busvane"
need "$sim" "the stand-in gateway"
log=$(mktemp)
"$sim" --address 127.0.0.1 --port 5001 --quiet --bus-rate 25 --bus-length any --bus-canopen-every 50 \
  --sw-version 0x00010A03 --hw-version 0x0001020B --mac 02:00:5e:10:00:01 >"$log" 2>&1 &
sim_pid=$!
stop_sim() {
  kill -TERM "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  rm -f "$log"
}
trap stop_sim EXIT
trap 'exit 130' INT TERM

# Until the stand-in gateway listens (or has given up).
for _ in $(seq 100); do
  grep -q 'running' "$log" && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    cat "$log" >&2
    echo "run: the stand-in gateway did not start (is port 5001 of 127.0.0.1 taken?); Busvane starts alone" >&2
    break
  fi
  sleep 0.1
done
if kill -0 "$sim_pid" 2>/dev/null; then
  echo "run: stand-in gateway on 127.0.0.1:5001 (CAN A); in Busvane: New connection, Accept"
fi
"$program" "$@"
