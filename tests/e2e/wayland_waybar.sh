#!/bin/bash
# Wayland with a real tray: sway (headless) and waybar's tray module, the
# program a native Wayland client. Started before waybar, the program shows
# its item once waybar is up; it opens no window of its own; the menu's
# items open one About window and end the program cleanly: chosen with a
# real pointer in the menu waybar draws (a right click asks the program
# for no menu of its own), and triggered as a host triggers them (dbusmenu
# Event "clicked").
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sni_lib.sh"
. "$(dirname "$0")/sway_lib.sh"
e2e_init "$@"
sway_need waybar
sway_user
start_sway
start_pointer
cat >"$U/waybar.json" <<'JSON'
{ "layer": "top", "position": "top", "height": 30,
  "modules-left": [], "modules-center": [], "modules-right": ["tray"],
  "tray": { "icon-size": 16, "spacing": 4 } }
JSON
if ((EUID == 0)); then chown "$TEST_USER:" "$U/waybar.json"; fi

# The program, started before any tray host; its start is over once the
# load's tick has written and deleted its icon file.
start_dirwatch "$U/run" run
start_wayland_app
await "the program's first tick" "$E2E_WAIT" grep -qx "DELETE trm-$APP_PID.ico" "$WORK/run.events"
check "the program runs without a tray host" app_running
check "no window of its own appears" test -z "$(app_windows)"
check "no item without a host" eval '! watcher_up'

"${AS_USER[@]}" XDG_CONFIG_HOME="$U/config" WAYLAND_DISPLAY="$WAYLAND" waybar -c "$U/waybar.json" \
  >"$WORK/waybar.log" 2>&1 &
STARTED_PIDS+=($!)
await "waybar's watcher" 30 watcher_up
find_item
item_pid() {
  bus --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID "$ITEM" | grep -o '[0-9]\+' | tail -n1
}
check "the item is the program's own" test "$(item_pid)" = "$APP_PID"
check "the tooltip is the program's text" grep -qF "'Tarmolin - tyle minut twój komputer \"chodzi\"'" \
  <(item_get ToolTip)
check "still no window of its own" test -z "$(app_windows)"

layout=$(bus --dest "$ITEM" --object-path /MenuBar --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]')
labels=$(grep -o "'label': <'[^']*'>" <<<"$layout" | cut -d"'" -f4 | paste -sd'|')
check "the menu holds the two items (got '$labels')" test "$labels" = "O programie|Zamknij program"

# A real right click on the icon: waybar draws the menu itself; the program
# is asked for no menu of its own (ContextMenu), so no window of its own
# opens. "O programie" is clicked in waybar's menu.
shot() { as_user WAYLAND_DISPLAY="$WAYLAND" grim "$U/tmp/$1.png"; }
check "the icon shows in the bar" find_icon_in_bar
# Anything white above the parked pointer (on sway's and waybar's dark
# backgrounds: only a menu), as the box around it (0x0... when none).
menu_box() {
  shot screen
  convert "$U/tmp/screen.png" -crop 1024x730+0+0 +repage -colorspace gray -threshold 80% \
    -format '%@' info: 2>/dev/null
}
pointer move 5 760
check "nothing white on the screen before the click" eval '[[ $(menu_box) == 0x0* ]]'
pointer move "$IX" "$IY"
pointer rclick
pointer move 5 760  # the pointer, and its tooltip, out of the picture
await "waybar's menu to show" "$E2E_WAIT" eval '[[ $(menu_box) != 0x0* ]]'
# Drawn whole once two pictures in a row show the same box.
box=
menu_settled() {
  local was=$box
  box=$(menu_box)
  [[ $box != 0x0* && $box == "$was" ]]
}
await "waybar's menu to be drawn whole" "$E2E_WAIT" menu_settled
note "waybar's menu: $box"
IFS='x+' read -r bw bh bx by <<<"$box"
# Inside its rounded corners.
bx=$((bx + 4)) by=$((by + 4)) bw=$((bw - 8)) bh=$((bh - 8))
convert "$U/tmp/screen.png" -crop "${bw}x$bh+$bx+$by" +repage "$U/tmp/menu.png"
mapfile -t bands < <(text_bands "$U/tmp/menu.png")
check "waybar's menu shows two lines of text (got ${#bands[@]})" test "${#bands[@]}" -eq 2
check "the program opened no menu of its own" stays_false 2 eval '[[ -n $(app_windows) ]]'
pointer move $((bx + bw / 3)) $((by + bands[0]))
pointer click
await "\"O programie\" in waybar's menu to open the About window" "$E2E_WAIT" \
  eval '[[ -n $(app_windows) ]]'
check "the About window opened, once" test "$(app_windows)" = "$ABOUT_TITLE"

menu_click() { bus --dest "$ITEM" --object-path /MenuBar --method com.canonical.dbusmenu.Event -- "$1" clicked '<0>' 0 >/dev/null; }
about_count_wl() { app_windows | grep -cx "$ABOUT_TITLE" || true; }
menu_click 1
check "a second choice leaves one About window" stays_false 2 eval '[[ $(about_count_wl) -ne 1 ]]'
check "the About window is its only window" test "$(app_windows)" = "$ABOUT_TITLE"

menu_click 2
app_ends "the item to leave the watcher" no_item
check "its windows are gone" test -z "$(app_windows)"
check "no icon file is left" test -z "$(find "$U/run" -name 'trm*.ico')"
# Started with no tray, the program waited for one without Qt's own tray
# icon, whose X11 code warns on Wayland.
check "no Qt warning about a missing signal on stderr" not grep -q 'No such signal' "$WORK/app.log"
note "PASS sway + waybar"
