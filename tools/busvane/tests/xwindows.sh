# Helpers of the end-to-end checks, sourced by them: waiting for the
# program's windows by their exact title, for its end and for a line in the
# stand-in gateway's log. They use the caller's variables pid (the program's
# process id) and simlog (the gateway's output) and its function fail.

# Polls until a visible window with the exact title exists; prints its id.
wait_window() {  # wait_window <title> <seconds>
  local deadline=$((SECONDS + $2)) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

wait_gone() {  # wait_gone <title> <seconds>
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    if [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)" ]; then return 0; fi
    sleep 0.1
  done
  return 1
}

wait_exit() {  # wait_exit <seconds>; sets status
  local deadline=$((SECONDS + $1))
  while kill -0 "$pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the program did not end within $1 s"
    sleep 0.1
  done
  set +e; wait "$pid"; status=$?; set -e
  pid=""
}

wait_log() {  # wait_log <extended regex> <seconds>: a line of the gateway's log matches
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    if grep -Eq "$1" "$simlog"; then return 0; fi
    sleep 0.1
  done
  return 1
}
