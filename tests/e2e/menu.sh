#!/bin/bash
# The docked icon under the mouse: a tooltip of two lines on hover; clicks that must open
# nothing; the two-item menu on releasing the right button, "O programie"
# opening the About window, Esc closing the menu, "Zamknij program" ending
# the program cleanly.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

start_docked

tooltips() {
  local w
  for w in $(visible_toplevels); do
    [[ $(window_type "$w") == *TOOLTIP* ]] && echo "$w"
  done
  return 0
}
tooltip_shown() { [[ -n $(tooltips) ]]; }
no_tooltip() { [[ -z $(tooltips) ]]; }
pointer_in() {  # pointer_in WINDOW
  local x y
  eval "$(xdotool getmouselocation --shell)"
  x=$X
  y=$Y
  geometry "$1"
  ((x >= GX && x < GX + GW && y >= GY && y < GY + GH))
}

# --- hovering shows the tooltip: the usual line, the count in words under it
icon_centre
move_to "$CX" "$CY"
await "the tooltip on hover" "$E2E_WAIT" tooltip_shown
tip=$(tooltips | head -n1)
snapshot "$tip" "$WORK/tooltip.png"
# (its frame shaved off: its sides would join every row into one band)
convert "$WORK/tooltip.png" -shave 2x2 "$WORK/tooltip-text.png"
check "the tooltip is two lines of text" test "$(text_bands "$WORK/tooltip-text.png" | grep -c .)" -eq 2
check "the tooltip is wide enough for its 44 characters (${GW}px)" test "$GW" -gt 200
move_to 300 300
await "the tooltip to go when the pointer leaves" "$E2E_WAIT" no_tooltip

# --- clicks that open nothing -------------------------------------------------
quiet_gestures=(
  "one left click|icon_click 1"
  "two left clicks 0.6 s apart|icon_click 1; icon_click 1"
  "a middle click|icon_click 2"
  "a right press without release|icon_centre; move_to \$CX \$CY; xdotool mousedown 3"
)
for row in "${quiet_gestures[@]}"; do
  what=${row%%|*}
  eval "${row#*|}"
  check "$what opens nothing" stays_false 2 something_open
  check "the program is still running after $what" app_running
done

# --- the menu opens on the release, at the pointer ---------------------------
xdotool mouseup 3
await "the menu to open on the release" "$E2E_WAIT" menu_open
the_menu
check "the menu is a popup (override-redirect)" is_override_redirect "$MENU"
check "the menu opens at the pointer" pointer_in "$MENU"
snapshot "$MENU" "$WORK/menu.png"
stats=$(pixel_stats "$WORK/menu.png")
note "menu ${GW}x${GH}: $stats"
check "the menu shows two lines of text" test "$(text_bands "$WORK/menu.png" | grep -c .)" -eq 2
check "the menu is wider than high" test "$GW" -gt "$GH"
check "the menu is mostly light" test "$(stat_of "$stats" light)" -gt $((GW * GH / 2))
check "only the menu opened" test "$(opened_windows)" = "$MENU"

# --- Esc closes the menu and nothing else happens; it opens again ------------
key_to "$MENU" Escape
await "Esc to close the menu" "$E2E_WAIT" menu_closed
check "Esc opened nothing" stays_false 1 something_open
check "the program is still running" app_running

# --- "O programie" -------------------------------------------------------------
open_menu
click_at "$ITEM_X" "${ITEM_Y[0]}"
await "\"O programie\" to open the About window" "$E2E_WAIT" about_open
check "the menu closed" menu_closed
check "one About window" test "$(about_count)" -eq 1

# --- "Zamknij program", with the About window still open ----------------------
open_menu
click_at "$ITEM_X" "${ITEM_Y[1]}"
app_ends "the icon to leave the tray" is_undocked
check "its windows are gone" nothing_open
check "no trm-$APP_PID.ico is left" test ! -e "$WORK/run/trm-$APP_PID.ico"
check "no URL was opened" test "$(urls_logged)" -eq 0
note "PASS menu from the tray"
