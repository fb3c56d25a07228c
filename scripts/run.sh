#!/usr/bin/env bash
# Runs what the build has produced: the desktop program once it exists,
# until then the stand-in gateway tool on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUSVANE_BUILD_DIR:-build}
if [ -x "$build/tools/busvane/busvane" ]; then
  exec "$build/tools/busvane/busvane" "$@"
elif [ -x "$build/tools/corvexsim/corvexsim" ]; then
  echo "run: the desktop program is not built yet; starting the stand-in gateway (Ctrl+C ends it)"
  exec "$build/tools/corvexsim/corvexsim" "$@"
else
  echo "run: libraries built; no program to start yet (the stand-in gateway and the desktop program follow)"
fi
