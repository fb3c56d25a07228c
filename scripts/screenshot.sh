#!/usr/bin/env bash
# Screenshot of Busvane's main window on a virtual display (Xvfb):
#   scripts/screenshot.sh [en|de] [file.png]
# Starts the built program with a fresh settings store in the chosen
# language, waits for its main window, saves the screen, quits the program.
# Needs xvfb, xdotool and imagemagick (import).
set -euo pipefail
cd "$(dirname "$0")/.."
language=${1:-en}
out=${2:-busvane-$language.png}
program=${BUSVANE_BUILD_DIR:-build}/tools/busvane/busvane
[ -x "$program" ] || { echo "screenshot: build first ($program is missing)" >&2; exit 1; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.foxrc/Ludrafen GmbH"
printf '[SETTINGS]\nlocale=%s\n' "$language" >"$home/.foxrc/Ludrafen GmbH/Busvane"
HOME="$home" xvfb-run -a -s '-screen 0 1024x768x24' sh -c '
  "$1" & pid=$!
  window=$(xdotool search --sync --onlyvisible --name "^Busvane\$" | head -n 1)
  import -window "$window" "$2"
  kill "$pid"; wait "$pid" || true' sh "$program" "$(realpath -m "$out")"
echo "screenshot: $out"
