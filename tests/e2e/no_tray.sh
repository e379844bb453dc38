#!/bin/bash
# No tray at all: some seconds after the start the program says so once,
# in a desktop notification (to a notification server on the test's own
# bus) and in one line on stderr, and keeps running; a tray
# coming later gets the icon. Cases:
#   none     nothing; trayer comes later
#   dunst    as none, with a real notification server (dunst) showing it
#   watcher  a StatusNotifierWatcher with no host (no tray either); a host
#            registers later
#   xembed   trayer from the start: nothing is said
#   sni      a watcher with a host from the start: nothing is said
#   no_tray.sh APP XPROBE DIRWATCH CASE NOTIFY_SERVER
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sni_lib.sh"
sni_own_bus "$@"
e2e_init "$@"
e2e_need gdbus
HOW=${E2E_ARGS[0]:?usage: no_tray.sh ... CASE NOTIFY_SERVER}
# A stand-in that records each notification it is sent.
NOTIFY_SERVER=${E2E_ARGS[1]:?usage: no_tray.sh ... CASE NOTIFY_SERVER}
# The program waits 10 s; the rest is room for a loaded machine.
NOTICE_WAIT=40
NOTES=$WORK/notifications.log

notice_lines() { grep -c '^tarmolin: brak zasobnika systemowego' "$WORK/app.log" || true; }
if [[ $HOW == dunst ]]; then
  # dunst's own count: shown now, and gone by into its history.
  notifications() {
    local shown old
    shown=$(dunstctl count displayed 2>/dev/null) || { echo 0; return; }
    old=$(dunstctl count history 2>/dev/null) || { echo 0; return; }
    echo $((shown + old))
  }
else
  notifications() { if [[ -f $NOTES ]]; then grep -c . "$NOTES" || true; else echo 0; fi; }
fi
said() { [[ $(notice_lines) -ge 1 ]]; }
notified() { [[ $(notifications) -ge 1 ]]; }
item_docked() { item_registered; }

start_x
if [[ $HOW == dunst ]]; then
  e2e_need dunst dunstctl
  # Its default settings; on this X server.
  dunst -config /dev/null >"$WORK/dunst.log" 2>&1 &
  STARTED_PIDS+=($!)
  await "dunst on the bus" "$E2E_WAIT" eval 'dunstctl count displayed >/dev/null 2>&1'
else
  "$NOTIFY_SERVER" "$NOTES" >"$WORK/notify.log" 2>&1 &
  STARTED_PIDS+=($!)
  await "the notification server" "$E2E_WAIT" grep -qs READY "$WORK/notify.log"
fi
case $HOW in
  none | dunst) ;;
  watcher)
    e2e_need status-notifier-watcher
    status-notifier-watcher >"$WORK/watcher.log" 2>&1 &
    STARTED_PIDS+=($!)
    await "the StatusNotifierWatcher on the bus" "$E2E_WAIT" watcher_up
    ;;
  xembed) start_tray ;;
  sni) start_sni_host ;;
  *) fail "unknown case $HOW" ;;
esac
start_app "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"

if [[ $HOW == none || $HOW == watcher || $HOW == dunst ]]; then
  await "the notice on stderr" "$NOTICE_WAIT" said
  await "the notification" "$E2E_WAIT" notified
  check "one line on stderr (got $(notice_lines))" test "$(notice_lines)" -eq 1
  check "one notification (got $(notifications))" test "$(notifications)" -eq 1
  if [[ $HOW == dunst ]]; then
    dunst_window() { xdotool search --onlyvisible --class '^Dunst$' 2>/dev/null | head -n1; }
    await "dunst to show the notification" "$E2E_WAIT" eval '[[ -n $(dunst_window) ]]'
    snapshot "$(dunst_window)" "$WORK/dunst.png"
    check "the notification shows text" test "$(stat_of "$(pixel_stats "$WORK/dunst.png")" light)" -gt 50
  else
    check "the notification is the program's" grep -q '^Tarmolin'$'\t''tarmolin'$'\t' "$NOTES"
    check "it names the GNOME extension's package" grep -q 'gnome-shell-extension-appindicator' "$NOTES"
    check "it is in Polish" grep -q 'zasobnika systemowego' "$NOTES"
  fi
  check "the stderr line names the package" grep -q '^tarmolin: .*gnome-shell-extension-appindicator' "$WORK/app.log"
  check "the program keeps running" app_running
  # A tray coming later: the icon docks, with the count, and nothing more
  # is said.
  if [[ $HOW != watcher ]]; then
    start_tray
    await "the icon to dock in the late tray" "$E2E_WAIT" is_docked
    await "the count in the icon" "$E2E_WAIT" icon_shows_green
  else
    bus --dest $WATCHER --object-path /StatusNotifierWatcher \
      --method $WATCHER.RegisterStatusNotifierHost "org.kde.StatusNotifierHost-$$" >/dev/null
    await "the item to register with the watcher once a host is there" "$E2E_WAIT" item_docked
  fi
  check "still one line on stderr" test "$(notice_lines)" -eq 1
  check "still one notification" test "$(notifications)" -eq 1
else
  if [[ $HOW == xembed ]]; then
    await "the icon to dock in trayer" "$E2E_WAIT" is_docked
  else
    await "the item to register with the watcher" "$E2E_WAIT" item_docked
  fi
  check "nothing is said with a tray there" stays_false 20 eval 'said || notified'
fi

check "the close request is sent" "$XPROBE" close T
wait_app_exit
check "the program ends with status 0 (got $APP_STATUS)" test "$APP_STATUS" -eq 0
note "PASS no tray ($HOW)"
