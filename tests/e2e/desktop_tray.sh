#!/bin/bash
# Real desktops' trays on X11, each on a session bus of its own:
#   plasma  Plasma (plasmashell with kded5's StatusNotifierWatcher, openbox)
#   lxqt    lxqt-panel with its status notifier plugin (openbox)
# The item registers with the desktop's watcher and its count shows in the
# panel; a real right click opens the menu the panel draws, with two lines;
# a real double-click opens one About window, and so does the menu's first
# line; the second line ("Zamknij program") ends the program with status 0.
#   desktop_tray.sh APP XPROBE DIRWATCH plasma|lxqt
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sni_lib.sh"
. "$(dirname "$0")/desktop_lib.sh"
sni_own_bus "$@"
e2e_init "$@"
DESK=${E2E_ARGS[0]:?usage: desktop_tray.sh ... plasma|lxqt [SCALE READCOUNT]}
SCALE=${E2E_ARGS[1]:-}
READCOUNT=${E2E_ARGS[2]:-}
[[ -z $SCALE || ( $DESK == plasma && -x $READCOUNT ) ]] || fail "a scale needs Plasma and e2e_readcount"
e2e_need openbox gdbus dbus-daemon
start_panel "$DESK"

# The panel as drawn before the program starts, once it has settled (two
# pictures alike), so that only the program's icon is new in it later.
panel_settled() {
  snapshot "$PANEL_WIN" "$WORK/panel-a.png"
  sleep 0.5
  snapshot "$PANEL_WIN" "$WORK/panel-b.png"
  [[ $(compare -metric AE "$WORK/panel-a.png" "$WORK/panel-b.png" null: 2>&1) == 0 ]]
}
await "the panel to settle" "$DESK_WAIT" eval 'panel_settled && PANEL_WIN=$(panel_win) && panel_settled'
mv "$WORK/panel-b.png" "$WORK/panel-before.png"

start_app "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" "XDG_CURRENT_DESKTOP=$SESSION"
find_item
check "the item is the program's own" item_is_the_programs

# new_green_box BEFORE AFTER: bounding box "x0 y0 x1 y1" of the program's
# count: pixels of the count's green in AFTER that were not green in BEFORE,
# in the run of columns that also holds the most of the icon's light grey
# (a launcher icon drawn late may be green too, but not on that grey).
pixel_map() {  # pixel_map IMAGE: "GREEN SILVER X Y" for each pixel
  convert "$1" -depth 8 txt:- | awk 'NR > 1 {
    split($1, xy, /[,:]/); s = $2; gsub(/[()]/, "", s); split(s, c, ",")
    hi = c[1]; if (c[2] > hi) hi = c[2]; if (c[3] > hi) hi = c[3]
    lo = c[1]; if (c[2] < lo) lo = c[2]; if (c[3] < lo) lo = c[3]
    green = c[2] > c[1] + 48 && c[2] > c[3] + 48
    silver = lo > 176 && hi < 208 && hi - lo < 16
    print green ? 1 : 0, silver ? 1 : 0, xy[1] + 0, xy[2] + 0 }'
}
new_green_box() {
  paste -d' ' <(pixel_map "$1") <(pixel_map "$2") | awk '
    { x = $7; y = $8
      if ($6) silver[x]++
      if ($1 == 0 && $5 == 1) { n[x]++; if (!(x in top) || y < top[x]) top[x] = y; if (y > bot[x]) bot[x] = y }
      if (x > w) w = x }
    END {
      # Runs of columns with new green, gaps of up to 4 columns bridged.
      best = -1
      for (x = 0; x <= w + 5; x++) {
        if (!(x in n)) continue
        if (start < 0 || x - last > 5) { flush(); start = x; g = 0; y0 = 1e9; y1 = -1 }
        last = x; g += n[x]; if (top[x] < y0) y0 = top[x]; if (bot[x] > y1) y1 = bot[x]
      }
      flush()
      if (best < 0) exit 1
      print bx0, by0, bx1, by1
    }
    function flush(  i, s) {
      if (start < 0) return
      for (i = start; i <= last; i++) s += silver[i]
      if (g > 10 && s > best) { best = s; bx0 = start; bx1 = last; by0 = y0; by1 = y1 }
    }
    BEGIN { start = -1 }'
}
icon_in_panel() {
  snapshot "$PANEL_WIN" "$WORK/panel.png"
  BOX=$(new_green_box "$WORK/panel-before.png" "$WORK/panel.png") || return 1
  PX=$GX PY=$GY
}
await "the count to show in the panel" "$E2E_WAIT" icon_in_panel
read -r x0 y0 x1 y1 <<<"$BOX"
CX=$((PX + (x0 + x1) / 2))
CY=$((PY + (y0 + y1) / 2))
note "icon at $CX,$CY in the panel (count ${x0}..${x1} x ${y0}..${y1})"
convert "$WORK/panel.png" -crop "$((x1 - x0 + 9))x$((y1 - y0 + 9))+$((x0 - 4))+$((y0 - 4))" +repage "$WORK/icon.png"
stats=$(pixel_stats "$WORK/icon.png")
note "icon in the panel: $stats"
check "the icon in the panel has its light grey background" test "$(stat_of "$stats" silver)" -gt 20

if [[ -n $SCALE ]]; then
  # The slot is 22 logical pixels; Qt rounds its device size.
  slot=$(awk -v s="$SCALE" 'BEGIN { printf "%d", 22 * s + 0.5 }')
  around="$((x1 - x0 + 2 * slot))x$((y1 - y0 + 2 * slot))+$((x0 - slot))+$((y0 - slot))"
  icon_reading "$WORK/panel.png" "$around" || fail "no icon grey in the panel"
  cp "$WORK/reading.png" "$WORK/icon-scaled.png"
  check "at scale $SCALE the icon is the ${slot}-px picture, unscaled: $READING" \
    eval '[[ $READING =~ ^size=${slot}x$slot\ colours=(#C0C0C0,#008000|#008000,#C0C0C0)\ text=([<]1|1)$ ]]'
  note "PASS $DESK at scale $SCALE"
  exit 0
fi

# The panel draws the menu in its own process: a window of the host's that
# was not there before the click.
host_windows() { xdotool search --onlyvisible --class "^${HOST_CLASS}\$" 2>/dev/null || true; }
host_menus() {
  local w
  for w in $(host_windows); do grep -qx "$w" <<<"$BEFORE" || echo "$w"; done
  return 0
}
host_menu_open() { [[ -n $(host_menus) ]]; }
# open_host_menu: a real right click on the icon; sets ITEM_X and ITEM_Y[].
open_host_menu() {
  pace
  move_to "$CX" "$CY"
  BEFORE=$(host_windows)
  xdotool click 3
  await "the panel to draw the program's menu" "$E2E_WAIT" host_menu_open
  local m bands
  m=$(host_menus)
  check "one new window, the menu (got: $(tr '\n' ' ' <<<"$m"))" test "$(grep -c . <<<"$m")" -eq 1
  # Drawn when its entries have come over the bus: two lines of text.
  menu_lines() {
    snapshot "$m" "$WORK/host-menu.png"
    # Without the frame, which would read as a line; in colour, as
    # text_bands reads it (a grey picture would be saved as grey).
    convert "$WORK/host-menu.png" -shave 3x3 -type TrueColor "PNG24:$WORK/host-menu-inner.png"
    mapfile -t bands < <(text_bands "$WORK/host-menu-inner.png")
    ((${#bands[@]} == 2))
  }
  await "the menu to show two lines of text" "$E2E_WAIT" menu_lines
  note "menu $m at ${GX},${GY} ${GW}x${GH}"
  ITEM_Y=($((GY + 3 + bands[0])) $((GY + 3 + bands[1])))
  ITEM_X=$((GX + GW / 3))
  check "the program opened no menu of its own" eval '[[ -z $(popup_menus) ]]'
}

# --- About by a real double-click ------------------------------------------------
icon_double_click_at() {
  pace
  move_to "$CX" "$CY"
  xdotool click --repeat 2 --delay 100 1
}
icon_double_click_at
await "a double-click on the icon to open the About window" "$E2E_WAIT" about_open
check "exactly one About window" stays_false 2 eval '[[ $(about_count) -ne 1 ]]'
key_to "$(about_windows)" Escape
await "Esc to close the About window" "$E2E_WAIT" about_closed

# --- the panel's menu ----------------------------------------------------------------
open_host_menu
click_at "$ITEM_X" "${ITEM_Y[0]}"
await "\"O programie\" to open the About window" "$E2E_WAIT" about_open
check "exactly one About window from the menu" stays_false 2 eval '[[ $(about_count) -ne 1 ]]'
key_to "$(about_windows)" Escape
await "Esc to close the About window" "$E2E_WAIT" about_closed

adopt_bus_services
open_host_menu
click_at "$ITEM_X" "${ITEM_Y[1]}"
app_ends "the item to leave the watcher" no_item
check "the count is gone from the panel" eval '! icon_in_panel'
check "no icon file is left" test -z "$(find "$WORK/run" -name 'trm*.ico')"
check "no fault was reported" eval '! grep -q "^tarmolin:" "$WORK/app.log"'
note "PASS $DESK"
