#!/bin/bash
# Two copies of the program in one session (autostart plus a manual start)
# share the tray and the runtime folder: each keeps an icon file of its own,
# named after its process, and every tick of each succeeds. Both clocks run
# 600 times fast (libfaketime): a tick every 100 ms.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

need_faketime

start_x
start_tray
start_dirwatch "$WORK/run" run
app_env "LD_PRELOAD=$FAKETIME_LIB" "FAKETIME=+0 x600"
"${APP_ENV[@]}" "$APP" >"$WORK/app1.log" 2>&1 &
PID1=$!
STARTED_PIDS+=("$PID1")
"${APP_ENV[@]}" "$APP" >"$WORK/app2.log" 2>&1 &
PID2=$!
STARTED_PIDS+=("$PID2")
note "program pids $PID1 $PID2"

icons_docked() {
  [[ $(xwininfo -id "$PANEL" -tree 2>/dev/null |
    grep -c '"tarmolin": ("tarmolin" "tarmolin")') -eq 2 ]]
}
await "both icons to dock" "$E2E_WAIT" icons_docked
# Each copy's own icon file, made and deleted over and over.
made() { grep -cx "WRITTEN trm-$1.ico" "$WORK/run.events" || true; }
both_ticked() { [[ $(made "$PID1") -ge 40 && $(made "$PID2") -ge 40 ]]; }
await "40 ticks of each copy" 60 both_ticked
note "icon files written: $(made "$PID1") and $(made "$PID2")"

check "no file but the two copies' own was made" \
  eval '! grep -E "^(CREATE|WRITTEN) " "$WORK/run.events" | grep -vxE "(CREATE|WRITTEN) trm-($PID1|$PID2)\.ico"'
check "no tick of either copy failed" \
  eval '! grep -h "^tarmolin:" "$WORK/app1.log" "$WORK/app2.log"'

kill -TERM "$PID1" "$PID2"
for pid in "$PID1" "$PID2"; do
  APP_PID=$pid
  wait_app_exit
  check "copy $pid ends with status 0 (got $APP_STATUS)" test "$APP_STATUS" -eq 0
done
await "the icons to leave the tray" "$E2E_WAIT" is_undocked
check "no icon file is left" test -z "$(find "$WORK/run" -name 'trm*')"
note "PASS two copies"
