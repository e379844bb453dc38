#!/bin/bash
# The tray is not there at start, or goes away and comes back (a panel
# starting late, a panel restarting): each time the icon docks in the new
# tray, with the count, without waiting for the next minute.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

start_x
start_app
await "the program's main window" "$E2E_WAIT" eval '[[ -n $(xdotool search --maxdepth 1 --name "^T\$" 2>/dev/null) ]]'
check "the program runs without a tray" app_running

for round in "a tray started late" "the tray restarted" "the tray restarted again"; do
  if [[ -n ${TRAYER_PID:-} ]]; then
    stop_pid "$TRAYER_PID"
    await "the old tray to be gone" "$E2E_WAIT" eval '! tray_owned'
    check "the program outlives its tray" app_running
  fi
  start_tray
  await "the icon to dock in $round" "$E2E_WAIT" is_docked
  await "the count in the icon in $round" "$E2E_WAIT" icon_shows_green
  check "one icon in $round" test "$(xwininfo -id "$PANEL" -tree | grep -c '"tarmolin": ("tarmolin" "tarmolin")')" -eq 1
done
icon_stats
cp "$WORK/icon.png" "$WORK/redocked.png"
check_first_icon "$WORK/redocked.png"

check "the close request is sent" "$XPROBE" close T
app_ends "the icon to leave the tray" is_undocked
check "no trm-$APP_PID.ico is left" test ! -e "$WORK/run/trm-$APP_PID.ico"
check "no fault was reported" eval '! grep -q "^tarmolin:" "$WORK/app.log"'
note "PASS tray restart"
