#!/bin/bash
# The StatusNotifierItem tray: with a watcher and a host on the session bus
# Qt registers an item instead of docking an XEmbed icon. The item carries
# the tooltip and the "<1" icon; two quick activations open the About
# window, one does not; ContextMenu opens the menu, whose "Zamknij program"
# ends the program cleanly. GNOME Shell's AppIndicator extension calls
# Activate once per double-click: a caller that owns "org.gnome.Shell" (a
# stand-in, e2e_gnome_activate; gnome_shell.sh runs the real shell) opens the About
# window with one activation, while other callers still need two.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sni_lib.sh"
sni_own_bus "$@"
e2e_init "$@"

start_x
start_sni_host
check "the watcher reports a host" grep -q true <(watcher_get IsStatusNotifierHostRegistered)

start_app "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
find_item
check "the item is the program's own" item_is_the_programs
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

# --- activations: GNOME Shell's one per double-click ------------------------------
GNOME_ACTIVATE=${E2E_ARGS[0]:?usage: sni.sh ... GNOME_ACTIVATE}
check "GNOME Shell's stand-in activates the item" "$GNOME_ACTIVATE" "$ITEM" "$ITEM_PATH"
await "GNOME Shell's one activation to open the About window" "$E2E_WAIT" about_open
check "one About window" test "$(about_count)" -eq 1
key_to "$(about_windows)" Escape
await "Esc to close the About window" "$E2E_WAIT" about_closed

# --- activations from other callers: one per click -------------------------------
# With the name held by another connection, so that the caller is what
# counts, not the name being there.
gnome_owned() {
  bus --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.gnome.Shell | grep -q true
}
"$GNOME_ACTIVATE" --hold &
STARTED_PIDS+=($!)
await "another connection to own org.gnome.Shell" "$E2E_WAIT" gnome_owned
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
