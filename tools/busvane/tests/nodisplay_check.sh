#!/usr/bin/env bash
# Without an X display the program ends with code 2 and a hint that starts
# the same set-up on a virtual display: the program itself when it was
# started alone, scripts/run.sh (with its options) when that script started it.
#   nodisplay_check.sh <source root> <build root>
set -euo pipefail
root=$1 build=$2
program=$build/tools/busvane/busvane
out=$(mktemp)
trap 'rm -f "$out"' EXIT

fail() { echo "FAILED: $*" >&2; cat "$out" >&2; exit 1; }

expect_hint() {  # expect_hint <hint line> <command...>
  local hint=$1 code=0
  shift
  # A display that is not there: without DISPLAY the X library would try
  # display :0, where a test run may have its virtual display.
  env -u BUSVANE_START_COMMAND DISPLAY=:65535 "$@" >"$out" 2>&1 || code=$?
  [ "$code" -eq 2 ] || fail "exit code $code instead of 2: $*"
  grep -q "needs an X display" "$out" || fail "no word of the display: $*"
  grep -qxF "  $hint" "$out" || fail "no line \"  $hint\": $*"
}

expect_hint "xvfb-run -a $program" "$program"
expect_hint "xvfb-run -a ./scripts/run.sh --alone" env BUSVANE_BUILD_DIR="$build" bash "$root/scripts/run.sh" --alone
expect_hint 'xvfb-run -a ./scripts/run.sh --alone -admin a\ b' \
  env BUSVANE_BUILD_DIR="$build" bash "$root/scripts/run.sh" --alone -admin 'a b'
echo "nodisplay check passed"
