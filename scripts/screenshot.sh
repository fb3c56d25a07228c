#!/usr/bin/env bash
# Screenshot of Busvane's main window on a virtual display (Xvfb):
#   scripts/screenshot.sh [en|de] [file.png] [continuous|grouped|dialogs]
# Starts the built program with a fresh settings store in the chosen
# language, waits for its main window, saves the screen, quits the program.
# With a view, the stand-in gateway runs beside it and the picture shows a
# connection to it (New connection, Accept) with its traffic in that view.
# "dialogs" saves one picture per dialog page instead (scripts/dialogshots.sh):
# file-<page>.png for every page of the new-connection and the properties
# dialog, both send dialogs, the device info, the options and the digital IO.
# Needs xvfb, xdotool and imagemagick (import).
set -euo pipefail
cd "$(dirname "$0")/.."
language=${1:-en}
out=${2:-busvane-$language.png}
view=${3:-}
build=${BUSVANE_BUILD_DIR:-build}
program=$build/tools/busvane/busvane
sim=$build/tools/corvexsim/corvexsim
[ -x "$program" ] || { echo "screenshot: build first ($program is missing)" >&2; exit 1; }
case "$view" in
  "") view_type="" ;;
  continuous) view_type=0 ;;
  grouped) view_type=1 ;;
  dialogs) view_type=dialogs ;;
  *) echo "screenshot: the view is continuous, grouped or dialogs, not $view" >&2; exit 2 ;;
esac
home=$(mktemp -d)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill -TERM "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT
mkdir -p "$home/.foxrc/Ludrafen GmbH"
settings="$home/.foxrc/Ludrafen GmbH/Busvane"
printf '[SETTINGS]\nlocale=%s\n' "$language" >"$settings"
if [ -n "$view_type" ]; then
  [ -x "$sim" ] || { echo "screenshot: build first ($sim is missing)" >&2; exit 1; }
  # An address of its own, so that a stand-in gateway of scripts/run.sh does not stand in the way.
  address=127.0.0.77
  [ "$view_type" = dialogs ] || printf 'ipaddress=%s\nMsgViewType=%s\n' "$address" "$view_type" >>"$settings"
  "$sim" --address "$address" --port 5001 --quiet --bus-rate 40 --bus-length any --bus-canopen-every 30 \
    >"$home/sim.txt" 2>&1 &
  sim_pid=$!
fi
if [ "$view_type" = dialogs ]; then
  HOME="$home" xvfb-run -a -s '-screen 0 1280x1024x24' \
    bash scripts/dialogshots.sh "$(realpath "$program")" "$(realpath -m "$out")" "$language" "$address" "$settings"
  exit 0
fi
HOME="$home" xvfb-run -a -s '-screen 0 1024x768x24' sh -c '
  "$1" & pid=$!
  window=$(xdotool search --sync --onlyvisible --name "^Busvane\$" | head -n 1)
  if [ -n "$3" ]; then
    xdotool windowfocus --sync "$window" key ctrl+n
    dialog=$(xdotool search --sync --onlyvisible --name "^(Create new connection|Neue Verbindung anlegen) \$" | head -n 1)
    xdotool windowfocus --sync "$dialog" key Return
    sleep 3
  fi
  import -window "$window" "$2"
  kill "$pid"; wait "$pid" || true' sh "$program" "$(realpath -m "$out")" "$view_type"
echo "screenshot: $out"
