# The stand-in gateway tool on SIGUSR1: prints the counts of every port (a
# CAN port's bus frames, then every port's requests, indications and drops)
# and runs on; a second SIGUSR1 prints them again; SIGTERM still ends it
# with the final counts and exit code 0.
# Usage: countsignal_check.sh <corvexsim executable>
set -u
tool=$1
out=$(mktemp)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -f "$out"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  echo "--- tool output" >&2
  cat "$out" >&2
  exit 1
}
# Waits (deadline of seconds) until the output has at least n lines matching the pattern.
wait_lines() {  # wait_lines <extended regex> <n>
  local i
  for i in $(seq 300); do
    [ "$(grep -cE "$1" "$out")" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

"$tool" --quiet --address 127.0.19.2 --ports 0,0 --bus-rate 1000 >"$out" 2>&1 &
pid=$!
wait_lines '^corvexsim: running' 1 || fail "the tool did not start"
frames='^corvexsim: port [0-9]+: [0-9]+ bus frames generated, [0-9]+ passed to clients, [0-9]+ written by clients$'
drops='^corvexsim: port [0-9]+: [0-9]+ requests, [0-9]+ indications, [0-9]+ telegrams dropped for clients that did not read$'
for round in 1 2; do
  kill -USR1 "$pid"
  wait_lines "$frames" $((2 * round)) || fail "round $round: no bus frame counts for both ports"
  wait_lines "$drops" $((2 * round)) || fail "round $round: no drop counts for both ports"
  kill -0 "$pid" 2>/dev/null || fail "round $round: the tool ended on SIGUSR1"
done
grep -q 'stopping' "$out" && fail "the tool stopped on SIGUSR1"
kill -TERM "$pid"
wait "$pid"
code=$?
pid=""
[ "$code" -eq 0 ] || fail "exit code $code after SIGTERM"
grep -q '^corvexsim: SIGTERM, stopping' "$out" || fail "no stop line"
[ "$(grep -cE "$frames" "$out")" -eq 6 ] || fail "the stop did not print the counts once more"
echo "passed"
