#!/usr/bin/env bash
# The real program under the X display against the stand-in gateway tool,
# with a HOME of its own and interpreter scripts that hold their thread. The
# program runs as a copy in a folder of its own, since its scripts lie below
# its directory. In each run: New connection (Ctrl+N, Return) with the
# interpreter on; from the 200th telegram on the script holds its thread.
#   run 1: it takes its time limit away (debug.sethook()) and loops: the
#     "Lua error" box shows (Return closes it); Ctrl+Q ends the program.
#   run 2: it blocks in a C function (opening a pipe that nobody writes): the
#     box says that its thread is left; Ctrl+Q ends the program.
#   run 3: the same; once the box shows, SIGTERM ends the program.
# Each run ends within the call time limit and the client's time-out (twice
# that under the sanitizers' load), with exit code 0 and without a sanitizer
# report, and the gateway sees the link end.
#   interpreter_endtoend_check.sh <busvane executable> <corvexsim executable>
# Exit code 77 (skipped) without a display or without xdotool.
set -euo pipefail
program=$1
sim=$2
address=127.0.18.60
# 5 s call time limit and 5 s client time-out, twice.
bound=20
. "$(dirname "$0")/gatewaycheck.sh"

mkdir -p "$home/program/lua/interpret"
cp "$program" "$home/program/busvane"
program="$home/program/busvane"
fifo="$home/never"
mkfifo "$fifo"
cat >"$home/program/lua/interpret/limitless.lua" <<'EOF'
local n = 0
function interpret()
  n = n + 1
  if n == 200 then debug.sethook() while true do end end
end
EOF
cat >"$home/program/lua/interpret/blocked.lua" <<EOF
local n = 0
function interpret()
  n = n + 1
  if n == 200 then io.open([[$fifo]]):close() end
end
EOF

start_gateway "$sim" --address "$address" --port 5001 --rate 100

settings_for() {  # settings_for <script>
  mkdir -p "$(dirname "$settings")"
  printf '[SETTINGS]\nipaddress=%s\nUseLuaInterpreter=true\nLuaInterpreter=%s\n' "$address" "$1" >"$settings"
}

# Waits for the "Lua error" box and closes it.
answer_box() {  # answer_box <script>
  local box
  box=$(wait_window "Lua error" 30) || fail "no \"Lua error\" box for $1"
  xdotool windowfocus --sync "$box"
  xdotool key Return
  wait_gone "Lua error" 10 || fail "the \"Lua error\" box did not close"
}

ended() {  # ended <client> <how>
  [ "$status" -eq 0 ] || fail "exit code $status after $2"
  if grep -q 'Sanitizer' "$home/out.txt"; then fail "sanitizer report"; fi
  wait_log "^\[5001\] client $1 disconnected" 10 || fail "connection $1 still open after $2"
}

quit() {
  xdotool windowfocus --sync "$main"
  xdotool key ctrl+q
  wait_exit "$bound"
}

echo "run 1: a script that takes its time limit away; Ctrl+Q"
settings_for limitless.lua
start_program
new_connection 1
answer_box limitless.lua
quit
ended 1 "Ctrl+Q"

echo "run 2: a script blocked in a C function; Ctrl+Q"
settings_for blocked.lua
start_program
new_connection 2
answer_box blocked.lua
quit
ended 2 "Ctrl+Q"

echo "run 3: a script blocked in a C function; SIGTERM"
start_program
new_connection 3
answer_box blocked.lua
kill -TERM "$pid"
wait_exit "$bound"
ended 3 "SIGTERM"
echo "interpreter end-to-end check passed"
