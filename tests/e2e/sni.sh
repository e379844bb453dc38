#!/usr/bin/env bash
# The StatusNotifierItem tray: with a watcher and a host on the session bus
# Qt registers an item instead of docking an XEmbed icon. The item carries
# the tooltip and the "<1" icon; two quick activations open the About
# window, one does not; ContextMenu opens the menu, whose "Zamknij program"
# ends the program cleanly.
if [[ -z ${E2E_PRIVATE_BUS:-} ]]; then
  command -v dbus-run-session >/dev/null || { echo "SKIP: no dbus-run-session" >&2; exit 77; }
  # A bus of its own, gone when the test ends.
  E2E_PRIVATE_BUS=1 exec dbus-run-session -- bash "$0" "$@" 2> >(grep -v 'fd limit' >&2)
fi
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_need gdbus status-notifier-watcher

WATCHER=org.kde.StatusNotifierWatcher
bus() { gdbus call --session "$@"; }
watcher_get() {
  bus --dest $WATCHER --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get $WATCHER "$1"
}
watcher_up() {
  bus --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner $WATCHER 2>/dev/null | grep -q true
}
# The registered items, one a line: a bus name, perhaps with an object path.
items() { watcher_get RegisteredStatusNotifierItems | grep -o "'[^']*'" | tr -d "'" || true; }
item_registered() { [[ -n $(items) ]]; }
no_item() { [[ -z $(items) ]]; }
item_get() {
  bus --dest "$ITEM" --object-path "$ITEM_PATH" \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"
}
item_call() {  # item_call METHOD ARGS...
  local m=$1
  shift
  bus --dest "$ITEM" --object-path "$ITEM_PATH" --method "org.kde.StatusNotifierItem.$m" "$@" >/dev/null
}

start_x
status-notifier-watcher >"$WORK/watcher.log" 2>&1 &
E2E_PIDS+=($!)
wait_for "the StatusNotifierWatcher on the bus" "$E2E_WAIT" watcher_up
# A host as far as the watcher can tell: that is what Qt asks before it
# chooses this tray over XEmbed.
bus --dest $WATCHER --object-path /StatusNotifierWatcher \
  --method $WATCHER.RegisterStatusNotifierHost "org.kde.StatusNotifierHost-$$" >/dev/null
check "the watcher reports a host" grep -q true <(watcher_get IsStatusNotifierHostRegistered)

start_app "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
wait_for "the item to register with the watcher" "$E2E_WAIT" item_registered
check "Qt uses the D-Bus tray" grep -q "D-Bus tray available: true" "$WORK/app.log"
first=$(items | head -n1)
ITEM=${first%%/*}
ITEM_PATH=/StatusNotifierItem
[[ $first == */* ]] && ITEM_PATH=/${first#*/}
note "item $ITEM at $ITEM_PATH"

check "the tooltip is the program's" grep -qF "'Tarmolin - tyle minut twój komputer \"chodzi\"'" \
  <(item_get ToolTip)

# The icon as the host would draw it: ARGB32 bytes, 32x32, as a PPM.
icon_ppm() {
  item_get IconPixmap | awk '
    function hex(h) { h = tolower(substr(h, 3)); return (index("0123456789abcdef", substr(h, 1, 1)) - 1) * 16 + index("0123456789abcdef", substr(h, 2, 1)) - 1 }
    match($0, /\(32, 32, \[byte [^]]*\]/) {
      s = substr($0, RSTART, RLENGTH); sub(/.*\[byte /, "", s); sub(/\]$/, "", s)
      n = split(s, b, /, /)
      printf "P3\n32 32\n255\n"
      for (i = 1; i + 3 <= n; i += 4)
        printf "%d %d %d\n", hex(b[i + 1]), hex(b[i + 2]), hex(b[i + 3])
      exit
    }' >"$WORK/sni-icon.ppm"
  [[ -s $WORK/sni-icon.ppm ]] && convert "$WORK/sni-icon.ppm" "$WORK/sni-icon.png"
}
sni_icon_green() {
  icon_ppm || return 1
  (($(stat_of "$(pixel_stats "$WORK/sni-icon.png")" green) > 20))
}
wait_for "the item's icon to show the first count" "$E2E_WAIT" sni_icon_green
check_first_icon "$WORK/sni-icon.png"
check "no XEmbed window was made for the tray" \
  eval '! xwininfo -root -tree | grep -q "\"tarmolin\": (\"tarmolin\" \"tarmolin\")  22x"'

# --- activations -----------------------------------------------------------------
item_call Activate 0 0
check "one activation opens nothing" stays_false 2 something_open
sleep 0.6
item_call Activate 0 0
check "a second activation 0.6 s later opens nothing either" stays_false 2 something_open
sleep 0.6
item_call Activate 0 0
item_call Activate 0 0
wait_for "two quick activations to open the About window" "$E2E_WAIT" about_open
check "one About window" test "$(about_count)" -eq 1
item_call SecondaryActivate 0 0
check "a middle click opens no second window" stays_false 2 eval '[[ $(about_count) -ne 1 ]]'

# --- ContextMenu: the menu, then "Zamknij program" -----------------------------
item_call ContextMenu 0 0
wait_for "ContextMenu to open the menu" "$E2E_WAIT" menu_open
the_menu
click_at "$ITEM_X" "${ITEM_Y[1]}"
wait_for "the item to leave the watcher" "$E2E_WAIT" no_item
wait_app_exit
check "the program ends with status 0 (got $APP_STATUS)" test "$APP_STATUS" -eq 0
check "its windows are gone" nothing_open
check "no trm.ico is left" test ! -e "$WORK/run/trm.ico"
note "PASS StatusNotifierItem"
