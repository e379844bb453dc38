#!/bin/bash
# The StatusNotifierItem tray: with a watcher and a host on the session bus
# Qt registers an item instead of docking an XEmbed icon. The item carries
# the tooltip and the "<1" icon; two quick activations open the About
# window, one does not; ContextMenu opens the menu, whose "Zamknij program"
# ends the program cleanly.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sni_lib.sh"
sni_own_bus "$@"
e2e_init "$@"

start_x
start_sni_host
check "the watcher reports a host" grep -q true <(watcher_get IsStatusNotifierHostRegistered)

start_app "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
find_item
check "the item is the program's own" grep -q "^org.kde.StatusNotifierItem-$APP_PID-" <<<"$ITEM"
note "item $ITEM at $ITEM_PATH"

check "the tooltip is the program's" grep -qF "'Tarmolin - tyle minut twój komputer \"chodzi\"'" \
  <(item_get ToolTip)

sni_icon_green() {
  item_icon "$WORK/sni-icon.ppm" || return 1
  convert "$WORK/sni-icon.ppm" "$WORK/sni-icon.png"
  (($(stat_of "$(pixel_stats "$WORK/sni-icon.png")" green) > 20))
}
await "the item's icon to show the first count" "$E2E_WAIT" sni_icon_green
check_first_icon "$WORK/sni-icon.png"

# --- activations -----------------------------------------------------------------
item_call Activate 0 0
check "one activation opens nothing" stays_false 2 something_open
sleep 0.6
item_call Activate 0 0
check "a second activation 0.6 s later opens nothing either" stays_false 2 something_open
sleep 0.6
item_call Activate 0 0
item_call Activate 0 0
await "two quick activations to open the About window" "$E2E_WAIT" about_open
check "one About window" test "$(about_count)" -eq 1
item_call SecondaryActivate 0 0
check "a middle click opens no second window" stays_false 2 eval '[[ $(about_count) -ne 1 ]]'

# --- ContextMenu: the menu, then "Zamknij program" -----------------------------
item_call ContextMenu 0 0
await "ContextMenu to open the menu" "$E2E_WAIT" menu_open
the_menu
click_at "$ITEM_X" "${ITEM_Y[1]}"
app_ends "the item to leave the watcher" no_item
check "its windows are gone" nothing_open
check "no trm-$APP_PID.ico is left" test ! -e "$WORK/run/trm-$APP_PID.ico"
note "PASS StatusNotifierItem"
