#!/usr/bin/env bash
# Installs what is missing, builds and runs every test:
#   1. the threaded tests under ThreadSanitizer,
#   2. the fuzz targets for a bounded time (clang + libFuzzer),
#   3. the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer.
# Warnings are errors. Each build makes only what it runs. Ends with ctest's
# summary of the whole suite.
# The desktop program's tests need an X display: without DISPLAY, a virtual
# one (Xvfb) serves the whole run and is ended when the script ends. Without
# a usable display those tests are skipped, except in CI (CI=true), where the
# run fails: CI must not pass without them.
# BUSVANE_FUZZ_SECONDS (default 240) is the time of all fuzz targets together,
# shared out equally, at least 10 s each.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
fuzz_seconds=${BUSVANE_FUZZ_SECONDS:-240}

./setup.sh

xvfb_pid=""
stop_display() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap stop_display EXIT
start_display() {  # Xvfb picks a free display number and writes it to fd 3
  local number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$number_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 300); do
    if [ -s "$number_file" ]; then
      export DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
      rm -f "$number_file"
      echo "== virtual X display $DISPLAY (Xvfb) for the desktop program's tests"
      return 0
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$number_file"
  xvfb_pid=""
  echo "== Xvfb did not start" >&2
}
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  start_display
fi
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  if [ "${CI:-}" = "true" ]; then
    echo "== FAILED: no usable X display (DISPLAY='${DISPLAY:-}'; Xvfb missing or not starting)." >&2
    echo "   CI must run the desktop program's tests: install xvfb (setup.sh) or provide a display." >&2
    exit 1
  fi
  echo "== no usable X display: the desktop program's tests are skipped" >&2
  unset DISPLAY  # with DISPLAY set, a display test fails when it cannot open it
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# Leaks inside the X and font libraries under FOX are theirs (third-party frames only).
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/.ci/lsan.supp}

# -O1 with line tables only (-g1): what the sanitizers need for their reports,
# compiled in about half the time of -O2 -g.
configure() {  # configure <dir> <extra cmake args...>
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DBUSVANE_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    "$@" >/dev/null
}

echo "== ThreadSanitizer: threaded tests"
configure build-tsan -DBUSVANE_SANITIZE=thread
cmake --build build-tsan -j "$jobs" --target busvane_threaded_tests
(cd build-tsan && ctest -L threads -j "$jobs" --output-on-failure --no-tests=ignore)

if ls fuzz/*_fuzz.cpp >/dev/null 2>&1; then
  CC=clang CXX=clang++ configure build-fuzz -DBUSVANE_FUZZ=ON -DBUSVANE_TESTS=OFF
  cmake --build build-fuzz -j "$jobs" --target busvane_fuzz_targets
  targets=(build-fuzz/fuzz/*_fuzz)
  share=$((fuzz_seconds / ${#targets[@]}))
  if [ "$share" -lt 10 ]; then share=10; fi
  echo "== libFuzzer targets: ${#targets[@]}, ${share}s each"
  for target in "${targets[@]}"; do
    name=$(basename "$target")
    corpus="build-fuzz/corpus-$name"
    mkdir -p "$corpus"
    # Every line shown names its target: the final statistics of a run, or
    # all it printed when it found something.
    log="build-fuzz/$name.log"
    if ! "$target" -max_total_time="$share" -print_final_stats=1 "$corpus" >"$log" 2>&1; then
      sed "s/^/$name: /" "$log"
      echo "== FAILED: fuzz target $name" >&2
      exit 1
    fi
    tail -n 3 "$log" | sed "s/^/$name: /"
  done
fi

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: whole suite"
configure build-asan -DBUSVANE_SANITIZE=address
cmake --build build-asan -j "$jobs" --target busvane_tests
cd build-asan
ctest -j "$jobs" --output-on-failure
