#!/usr/bin/env bash
# The real program and the stand-in gateway tool, driven by keyboard under
# the X display, with a HOME of its own whose settings name the gateway:
#   Extras -> Digital IO, "Read inputs/outputs" (the gateway has inputs 0x05
#   and outputs 0x0A, so output toggles 2 and 4 come up pressed), release
#   toggle 2 and press toggle 1, "Write outputs": the gateway's log shows
#   WRITE DIGITAL with the mask 0x09; closing the dialog signs off (CLOSE);
#   Ctrl+Q writes the settings with the address the panel reached.
#   digitalio_endtoend_check.sh <busvane executable> <corvexsim executable>
# Exit code 77 (skipped) without a display or without xdotool.
set -euo pipefail
program=$1
simulator=$2
address=127.0.13.60
. "$(dirname "$0")/gatewaycheck.sh"

# The gateway: a CAN port (the dialog's device type) on its default port.
start_gateway "$simulator" --address "$address" --port 5001 --inputs 0x05 --outputs 0x0A

mkdir -p "$(dirname "$settings")"
printf '[SETTINGS]\nipaddress=%s\n' "$address" >"$settings"
start_program

# Extras -> Digital IO through the menu mnemonics; the menu pops up
# asynchronously, so the keys are sent again until the dialog shows.
dialog=""
for attempt in 1 2 3 4 5; do
  xdotool windowfocus --sync "$main"
  xdotool key alt+x
  xdotool key alt+d
  if dialog=$(wait_window "Digital IO settings" 3); then break; fi
  dialog=""
  xdotool key Escape
done
[ -n "$dialog" ] || fail "the digital IO dialog did not open"

xdotool windowfocus --sync "$dialog"
xdotool key alt+r
wait_log "0x0240 READ DIGITAL" 20 || fail "no READ DIGITAL at the gateway"
grep -Eq "0x0201 OPEN" "$simlog" || fail "the panel read without OPEN"

# The focus is on the Read button: back over Write and Close to the output
# toggles, last first.
xdotool windowfocus --sync "$dialog"
xdotool key shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space
xdotool key shift+Tab space
xdotool key alt+w
wait_log "0x0241 WRITE DIGITAL #[0-9]+ 09 00 00 00$" 20 || fail "no WRITE DIGITAL with the mask 0x09"

xdotool windowfocus --sync "$dialog"
xdotool key alt+c
wait_gone "Digital IO settings" 20 || fail "the dialog did not close"
wait_log "0x0202 CLOSE" 20 || fail "closing the dialog did not sign off"

xdotool windowfocus --sync "$main"
xdotool key ctrl+q
wait_exit 60
[ "$status" -eq 0 ] || fail "exit code $status after Ctrl+Q"
grep -qx "ipaddress=$address" "$settings" || fail "settings lack the address: $(cat "$settings")"
echo "digital IO end-to-end check passed"
