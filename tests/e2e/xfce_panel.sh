#!/bin/bash
# A real StatusNotifierItem panel on X11: xfce4-panel with its status tray,
# on a session bus of its own. The icon appears in the panel; the item's
# menu is a DBusMenu holding exactly the two items; a real right click
# opens the menu the panel draws; "O programie" there opens one About
# window and "Zamknij program" ends the program cleanly.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sni_lib.sh"
sni_own_bus "$@"
e2e_init "$@"
e2e_need xfce4-panel xfwm4 gdbus

start_x
# The panel's settings: one panel along the top holding only the status tray.
mkdir -p "$WORK/config/xfce4/xfconf/xfce-perchannel-xml"
cat >"$WORK/config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
# Services the bus starts (xfconfd) read the same settings.
gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.UpdateActivationEnvironment \
  "{'XDG_CONFIG_HOME': '$WORK/config', 'DISPLAY': '$DISPLAY'}" >/dev/null
XDG_CONFIG_HOME=$WORK/config xfwm4 --compositor=off >"$WORK/xfwm4.log" 2>&1 &
STARTED_PIDS+=($!)
XDG_CONFIG_HOME=$WORK/config xfce4-panel >"$WORK/panel.log" 2>&1 &
STARTED_PIDS+=($!)
await "the panel's watcher and host" 30 eval 'watcher_up && grep -q true <(watcher_get IsStatusNotifierHostRegistered 2>/dev/null)'

# xfwm4 reparents the program's windows into frames of its own.
visible_toplevels() {
  xdotool search --maxdepth 3 --onlyvisible --class '^tarmolin$' 2>/dev/null || true
}
about_windows() {
  xdotool search --maxdepth 3 --onlyvisible --name "^${ABOUT_TITLE}\$" 2>/dev/null || true
}

start_app "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
find_item
check "the item is the program's own" item_is_the_programs
check "the tooltip is the program's text" grep -qF "'Tarmolin - tyle minut twój komputer \"chodzi\"'" \
  <(item_get ToolTip)

# --- the menu is a DBusMenu with exactly the two items --------------------------
menu_path=$(item_get Menu | grep -o "objectpath '[^']*'" | cut -d"'" -f2)
check "the item names a menu (got '$menu_path')" test -n "$menu_path" -a "$menu_path" != /NO_DBUSMENU
layout=$(bus --dest "$ITEM" --object-path "$menu_path" \
  --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]')
note "layout: $layout"
labels=$(grep -o "'label': <'[^']*'>" <<<"$layout" | cut -d"'" -f4 | paste -sd'|')
check "the menu holds exactly \"O programie\" then \"Zamknij program\" (got '$labels')" \
  test "$labels" = "O programie|Zamknij program"
check "no separators, shortcuts, check marks or default item" \
  eval '! grep -qE "separator|shortcut|toggle-type|toggle-state" <<<"$layout"'

# --- the icon in the panel ------------------------------------------------------------
panel_win() { xdotool search --onlyvisible --class '^xfce4-panel$' 2>/dev/null | head -n1; }
await "the panel window" "$E2E_WAIT" eval '[[ -n $(panel_win) ]]'
PANEL_WIN=$(panel_win)
# green_box IMAGE: bounding box "x0 y0 x1 y1" of the count's green pixels.
green_box() {
  convert "$1" -depth 8 txt:- | awk '
    NR > 1 { split($1, xy, /[,:]/); s = $2; gsub(/[()]/, "", s); split(s, c, ",")
      if (c[2] > c[1] + 48 && c[2] > c[3] + 48) {
        x = xy[1] + 0; y = xy[2] + 0; n++
        if (n == 1 || x < x0) x0 = x; if (n == 1 || y < y0) y0 = y
        if (x > x1) x1 = x; if (y > y1) y1 = y } }
    END { if (n > 10) print x0, y0, x1, y1; else exit 1 }'
}
icon_in_panel() {
  snapshot "$PANEL_WIN" "$WORK/panel.png"
  BOX=$(green_box "$WORK/panel.png") || return 1
  PX=$GX PY=$GY
}
await "the count to show in the panel" "$E2E_WAIT" icon_in_panel
read -r x0 y0 x1 y1 <<<"$BOX"
CX=$((PX + (x0 + x1) / 2))
CY=$((PY + (y0 + y1) / 2))
note "icon at $CX,$CY in the panel"

# The panel draws its menus in its plugin's process, as override-redirect
# windows without a class: those that were not there before the click.
or_windows() {
  local w
  for w in $(xwininfo -root -children | awk '/^ *0x/ {print $1}'); do
    is_viewable "$w" && is_override_redirect "$w" && echo "$w"
  done
  return 0
}
panel_menus() {
  local w
  for w in $(or_windows); do
    grep -qx "$w" <<<"$BEFORE" || [[ $(xprop -id "$w" WM_CLASS) == *tarmolin* ]] || echo "$w"
  done
  return 0
}
panel_menu_open() { [[ -n $(panel_menus) ]]; }
# open_panel_menu: a real right click on the icon; sets ITEM_X and ITEM_Y[].
open_panel_menu() {
  pace
  move_to "$CX" "$CY"
  BEFORE=$(or_windows)
  xdotool click 3
  await "the panel to draw the program's menu" "$E2E_WAIT" panel_menu_open
  local w m="" area=0 bands
  # GTK makes a few helper windows beside the menu; the menu is the largest.
  sleep 0.5
  for w in $(panel_menus); do
    geometry "$w"
    if ((GW * GH > area)); then area=$((GW * GH)); m=$w; fi
  done
  snapshot "$m" "$WORK/panel-menu.png"
  mapfile -t bands < <(text_bands "$WORK/panel-menu.png")
  check "the panel's menu shows two lines of text (${#bands[@]})" test "${#bands[@]}" -eq 2
  ITEM_Y=($((GY + bands[0])) $((GY + bands[1])))
  ITEM_X=$((GX + GW / 3))
  check "the program opened no menu of its own" eval '[[ -z $(popup_menus) ]]'
}

open_panel_menu
click_at "$ITEM_X" "${ITEM_Y[0]}"
await "\"O programie\" to open the About window" "$E2E_WAIT" about_open
check "exactly one About window" stays_false 2 eval '[[ $(about_count) -ne 1 ]]'
check "the program is still running" app_running

open_panel_menu
click_at "$ITEM_X" "${ITEM_Y[1]}"
app_ends "the item to leave the watcher" no_item
check "the count is gone from the panel" eval '! icon_in_panel'
check "its windows are gone" nothing_open
check "no icon file is left" test -z "$(find "$WORK/run" -name 'trm*.ico')"
note "PASS xfce4-panel"
