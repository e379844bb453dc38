#!/bin/bash
# The About window, opened by double-clicking the docked icon: one window at
# most, centred on the screen each time it opens, closed by Esc, Enter (OK)
# or its frame; "WWW" hands the home page to the desktop's URL opener once
# per click, or per Enter while it has the focus, and leaves the window open;
# Esc closes it with the focus on WWW too; Tab goes OK, the stop sign, WWW,
# and Space on WWW opens the page too.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

# At 96 DPI: the client area is 5730 x 3555 twips; the buttons are
# 1260 x 345 twips at (4245, 2625) "OK" and (4245, 3048) "WWW".
ABOUT_W=382
ABOUT_H=237
WWW_X=$((283 + 84 / 2))
WWW_Y=$((203 + 23 / 2))

start_docked

the_about() {  # the one About window, or a failure
  local ws
  ws=$(about_windows)
  [[ $(grep -c . <<<"$ws") -eq 1 ]] || fail "expected one About window, found: ${ws:-none}"
  echo "$ws"
}
near() { local d=$(($1 - $2)); ((d >= -2 && d <= 2)); }
at() { geometry "$1" && [[ $GX == "$2" && $GY == "$3" ]]; }
check_centred() {
  geometry "$1"
  check "the About window is ${ABOUT_W}x${ABOUT_H} (got ${GW}x${GH})" \
    test "$GW" -eq "$ABOUT_W" -a "$GH" -eq "$ABOUT_H"
  check "it is centred on the screen (at $GX,$GY)" \
    eval 'near "$GX" $(((SCREEN_W - GW) / 2)) && near "$GY" $(((SCREEN_H - GH) / 2))'
}
open_about() {
  icon_double_click
  await "the About window to open" "$E2E_WAIT" about_open
  ABOUT=$(the_about)
  # Let the window settle before it is measured or moved.
  await "the About window to be drawn" "$E2E_WAIT" is_viewable "$ABOUT"
}

# --- opens on a double-click, centred; a second one opens no other --------
open_about
check "its title is exactly \"$ABOUT_TITLE\"" \
  test "$(xdotool getwindowname "$ABOUT")" = "$ABOUT_TITLE"
check "it is the program's window" grep -q '"tarmolin", "tarmolin"' <(xprop -id "$ABOUT" WM_CLASS)
check "it is an ordinary (managed) window" eval '! is_override_redirect "$ABOUT"'
check_centred "$ABOUT"
snapshot "$ABOUT" "$WORK/about.png"
# The stop sign sits at (240, 240) twips = (16, 16) px, 32 px across.
convert "$WORK/about.png" -crop 32x32+16+16 +repage "$WORK/about-icon.png"
sign=$(pixel_stats "$WORK/about-icon.png")
check "the stop sign is shown ($sign)" test "$(stat_of "$sign" red)" -gt 200

xdotool windowmove "$ABOUT" 40 60
await "the About window to move" "$E2E_WAIT" at "$ABOUT" 40 60
open_about
check "a second double-click opens no second window" test "$(about_count)" -eq 1
check "the open window stays where it was" at "$ABOUT" 40 60

# --- Esc closes; it opens centred again ------------------------------------
key_to "$ABOUT" Escape
await "Esc to close the About window" "$E2E_WAIT" about_closed
check "the program keeps running" app_running
check "the icon stays in the tray" is_docked
open_about
check_centred "$ABOUT"

# --- Enter presses OK ----------------------------------------------------------
xdotool windowmove "$ABOUT" 100 300
await "the About window to move" "$E2E_WAIT" at "$ABOUT" 100 300
key_to "$ABOUT" Return
await "Enter to close the About window" "$E2E_WAIT" about_closed
open_about
check_centred "$ABOUT"

# --- WWW: one call of the URL opener per click; the window stays ------------
geometry "$ABOUT"
for n in 1 2; do
  click_at $((GX + WWW_X)) $((GY + WWW_Y))
  await "click $n on WWW to reach xdg-open" "$E2E_WAIT" eval '[[ $(urls_logged) -ge $n ]]'
  check "the window stays open after WWW" test "$(about_count)" -eq 1
done
check "each click opened the home page once, and only it" \
  test "$(printf '%s\n' "$HOME_PAGE" "$HOME_PAGE")" = "$(cat "$URL_LOG")"
# The clicks left the focus on WWW: Enter presses it, not OK.
key_to "$ABOUT" Return
await "Enter on WWW to reach xdg-open" "$E2E_WAIT" eval '[[ $(urls_logged) -ge 3 ]]'
check "the window stays open after Enter on WWW" test "$(about_count)" -eq 1
key_to "$ABOUT" Escape
await "Esc with the focus on WWW to close the About window" "$E2E_WAIT" about_closed
check "Esc opened nothing" test "$(urls_logged)" -eq 3
open_about

# --- the frame's close button closes the window, not the program -----------
check "the close request is sent to the About window" "$XPROBE" close "$ABOUT_TITLE"
await "the About window to close" "$E2E_WAIT" about_closed
check "the program keeps running" app_running
check "the icon stays in the tray" is_docked

# --- Tab: OK, the stop sign, WWW -------------------------------------------
# Enter with the focus on the stop sign presses OK; Space on WWW opens the
# home page.
open_about
key_to "$ABOUT" Tab
key_to "$ABOUT" Return
await "Enter on the stop sign to close the About window" "$E2E_WAIT" about_closed
check "it opened nothing" test "$(urls_logged)" -eq 3
open_about
key_to "$ABOUT" Tab
key_to "$ABOUT" Tab
key_to "$ABOUT" space
await "Space on WWW (two Tabs on) to reach xdg-open" "$E2E_WAIT" eval '[[ $(urls_logged) -ge 4 ]]'
check "the window stays open after Space on WWW" test "$(about_count)" -eq 1
key_to "$ABOUT" Tab
key_to "$ABOUT" Return
await "Enter with the focus back on OK to close the window" "$E2E_WAIT" about_closed

# --- the program ends even with the About window open ----------------------
open_about
check "the close request is sent to the main window" "$XPROBE" close T
app_ends "the icon to leave the tray" is_undocked
check "the About window is gone" about_closed
check "no trm-$APP_PID.ico is left" test ! -e "$WORK/run/trm-$APP_PID.ico"
check "xdg-open was called exactly four times in all" test "$(urls_logged)" -eq 4
note "PASS About window from the tray"
