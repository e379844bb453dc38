#!/bin/bash
# Wayland with sway's own bar: swaybar 1.7 draws no DBusMenu; a right click
# on the icon calls the item's ContextMenu, and the program opens its own
# menu. That menu must be one small floating window with the two items,
# never a window that sway tiles over the whole output. Everything is driven
# with a real pointer (a virtual pointer device on the compositor's seat).
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sni_lib.sh"
. "$(dirname "$0")/sway_lib.sh"
e2e_init "$@"
sway_need swaybar grim python3
sway_user
start_sway 'bar {
  position top
  status_command true
  tray_output *
}'
start_pointer  # there before any menu opens, as a mouse is
start_wayland_app
await "swaybar's watcher" 30 watcher_up
find_item

# The program's windows as sway holds them, one a line:
# "floating|tiled WIDTH HEIGHT X Y BORDER NAME" (the content's size and
# place; BORDER "csd" when sway draws no title bar or border around it).
views() {
  tree | python3 -c '
import json, sys
def walk(n, floating):
    if n.get("app_id") == "tarmolin":
        r, w = n["rect"], n["window_rect"]
        print("floating" if floating else "tiled", w["width"], w["height"],
              r["x"] + w["x"], r["y"] + w["y"], n.get("border"), n.get("name") or "")
    for c in n.get("nodes", []): walk(c, floating)
    for c in n.get("floating_nodes", []): walk(c, True)
walk(json.load(sys.stdin), False)'
}
menus() { views | { grep -v " $ABOUT_TITLE\$" || true; }; }
menu_count() { menus | grep -c . || true; }
menu_open() { [[ $(menu_count) -ge 1 ]]; }
menu_closed() { [[ $(menu_count) -eq 0 ]]; }
about_count_wl() { views | grep -c " $ABOUT_TITLE\$" || true; }
# A real right click on the icon in swaybar, which calls the item's
# ContextMenu with the pointer's place on the output.
await "the icon in swaybar" "$E2E_WAIT" find_icon_in_bar
right_click() {
  pointer move "$IX" "$IY"
  pointer rclick
}
# open_bar_menu: a right click, and the one menu it opens: sets MENU_X and
# ITEM_Y[] (the centres of its lines of text, from a screenshot).
open_bar_menu() {
  right_click
  await "the program's menu to open" "$E2E_WAIT" menu_open
  sleep 1  # sway floats or tiles a window as it maps: look once it has settled
  local kind w h x y border bands
  read -r kind w h x y border _ <<<"$(menus)"
  note "menu: $kind ${w}x$h at $x,$y, border $border"
  check "one menu window (got $(menu_count))" test "$(menu_count)" -eq 1
  check "the menu floats (got $kind)" test "$kind" = floating
  check "sway draws no title bar or border on the menu (got $border)" test "$border" = csd
  check "the menu is small (${w}x$h)" test "$w" -gt 0 -a "$w" -le 400 -a "$h" -gt 0 -a "$h" -le 200
  pointer move 5 760  # the pointer out of the picture
  as_user WAYLAND_DISPLAY="$WAYLAND" grim -g "$x,$y ${w}x$h" "$U/tmp/menu.png"
  mapfile -t bands < <(text_bands "$U/tmp/menu.png")
  check "the menu shows two lines of text (got ${#bands[@]})" test "${#bands[@]}" -eq 2
  MENU_X=$((x + w / 3))
  ITEM_Y=($((y + bands[0])) $((y + bands[1])))
}
choose() {  # choose ITEM: a click on the menu's line ITEM (0, 1)
  pointer move "$MENU_X" "${ITEM_Y[$1]}"
  pointer click
}

open_bar_menu
right_click
check "a second right click opens no second menu" stays_false 2 eval '[[ $(menu_count) -ne 1 ]]'
# A click beside the menu closes it and chooses nothing.
pointer move 100 600
pointer click
await "a click elsewhere to close the menu" "$E2E_WAIT" menu_closed
check "nothing else opened" test -z "$(views)"
check "the program still runs" app_running

open_bar_menu
choose 0
await "\"O programie\" to open the About window" "$E2E_WAIT" eval '[[ $(about_count_wl) -ge 1 ]]'
check "the menu closed" menu_closed
check "one About window" test "$(about_count_wl)" -eq 1
# While About has the focus, Qt hangs the menu on it as a popup, which sway
# keeps out of its tree; the parentless menu is the one under test here.
as_user swaymsg -s "$SWAYSOCK" "[title=\"^$ABOUT_TITLE\$\"] kill" >/dev/null
await "the About window to close" "$E2E_WAIT" eval '[[ -z $(views) ]]'

open_bar_menu
choose 1
app_ends "the item to leave the watcher" no_item
check "its windows are gone" test -z "$(views)"
check "no icon file is left" test -z "$(find "$U/run" -name 'trm*.ico')"
note "PASS sway + swaybar"
