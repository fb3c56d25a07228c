#!/usr/bin/env bash
# Runs what the build has produced: the desktop program Busvane (it needs an
# X display and says how to get one when there is none), or with --sim the
# stand-in gateway on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUSVANE_BUILD_DIR:-build}
if [ "${1:-}" = "--sim" ]; then
  shift
  if [ -x "$build/tools/corvexsim/corvexsim" ]; then
    echo "run: starting the stand-in gateway (Ctrl+C ends it)"
    exec "$build/tools/corvexsim/corvexsim" "$@"
  fi
  echo "run: the stand-in gateway is not built ($build/tools/corvexsim/corvexsim)" >&2
  exit 1
fi
if [ -x "$build/tools/busvane/busvane" ]; then
  exec "$build/tools/busvane/busvane" "$@"
fi
echo "run: Busvane is not built yet: cmake -S . -B $build -G Ninja && cmake --build $build" >&2
exit 1
