#!/bin/bash
# The program in real GNOME Shell (X11, on Xvfb with GLX) with the
# AppIndicator extension, which draws StatusNotifierItems in the top bar:
# - STARTS fresh starts (default 20): each time the item reaches the
#   shell's watcher and its icon shows in the top bar (green count pixels
#   in a screenshot of the bar, which is black), and leaves with the program;
# - the shell restarted twice under the running program: the icon comes back;
# - a real double-click on the icon opens exactly one About window;
# - a right click opens the shell's menu with two lines, and the second,
#   "Zamknij program", ends the program with status 0.
# E2E_COUNT_ONLY=1 reports how many starts showed the icon and ends there,
# without failing (to measure a build that misses some).
# With "toggle" in place of STARTS: the AppIndicator extension disabled and
# enabled 10 times in a row under the running program (the watcher leaving
# and returning on the shell's one connection) leaves exactly one icon in
# the top bar.
#
#   gnome_shell.sh APP XPROBE DIRWATCH [STARTS | toggle]
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sni_lib.sh"
. "$(dirname "$0")/desktop_lib.sh"
sni_own_bus "$@"
e2e_init "$@"
e2e_need gnome-shell gsettings dbus-daemon
STARTS=${E2E_ARGS[0]:-20}


start_gnome_shell

# The top bar's green pixels: the program's count; nothing else there is green.
bar_green() {
  import -window root -crop 1024x32+0+0 +repage "$WORK/bar.png" 2>/dev/null || return 1
  stat_of "$(pixel_stats "$WORK/bar.png")" green
}
icon_in_bar() { local g; g=$(bar_green) && ((g >= 3)); }
no_icon_in_bar() { local g; g=$(bar_green) && ((g == 0)); }
# icon_spot: ICON_X ICON_Y, the centre of the icon's green pixels.
icon_spot() {
  read -r ICON_X ICON_Y < <(convert "$WORK/bar.png" -depth 8 txt:- | awk '
    NR > 1 {
      split($1, xy, /[,:]/); s = $2; gsub(/[()]/, "", s); split(s, c, ",")
      if (c[2] > c[1] + 48 && c[2] > c[3] + 48) { n++; sx += xy[1]; sy += xy[2] }
    }
    END { if (n) printf "%d %d\n", sx / n, sy / n }')
  [[ -n ${ICON_Y:-} ]] || fail "no icon in the top bar"
}
# The watcher's entry for the program: its bus name's process is the program.
our_item() {
  local e pid
  for e in $(items); do
    pid=$(bus --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.GetConnectionUnixProcessID "${e%%[@/]*}" 2>/dev/null |
      grep -o '[0-9]\+' | tail -n1) || continue
    [[ $pid == "$APP_PID" ]] && return 0
  done
  return 1
}
# menu_lines: the lines of light text in the shell's menu under the icon,
# one "Y X" (their centres) a line.
menu_lines() {
  local x0=$((ICON_X > 300 ? ICON_X - 300 : 0)) box bx bw
  import -window root -crop "400x200+$x0+34" +repage "$WORK/menu.png" 2>/dev/null || return 1
  convert "$WORK/menu.png" -colorspace Gray -threshold 75% "$WORK/menu-ink.png"
  # The text's columns: the bounding box of the light pixels.
  # ("... PNG WxH PAGEWxPAGEH+X+Y ...": the box's size, then its offset)
  box=$(convert "$WORK/menu-ink.png" -trim info: 2>/dev/null | awk '{print $3, $4}')
  bw=$(cut -dx -f1 <<<"$box")
  bx=$(cut -d+ -f2 <<<"$box")
  # Its rows: each row squeezed to one pixel, lighter the more text it holds.
  convert "$WORK/menu-ink.png" -resize '1x200!' -depth 8 txt:- | awk -v x="$((x0 + bx + bw / 2))" '
    NR > 1 {
      split($1, xy, /[,:]/); y = xy[2]; s = $2; gsub(/[()]/, "", s); split(s, c, ",")
      ink[y] = c[1] > 5  # a descender alone is fainter
      if (y > maxy) maxy = y
    }
    END {
      for (y = 0; y <= maxy + 1; y++) {
        if (ink[y] && !prev) top = y
        if (!ink[y] && prev) printf "%d %d\n", 34 + int((top + y - 1) / 2), x
        prev = ink[y]
      }
    }'
}
menu_shown() { [[ $(menu_lines | grep -c .) -ge 1 ]]; }

note "GNOME Shell $(gnome-shell --version | grep -o '[0-9.]*$') with $EXTENSION"
check "nothing green in the bar before the program" no_icon_in_bar

if [[ $STARTS == toggle ]]; then
  start_app "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
  await "the item in the watcher" "$E2E_WAIT" our_item
  await "the icon in the top bar" "$E2E_WAIT" icon_in_bar
  one=$(bar_green)
  extensions() { "${SHELL_ENV[@]}" gnome-extensions "$@" "$EXTENSION"; }
  for ((t = 1; t <= 10; t++)); do
    extensions disable
    await "toggle $t: the watcher to leave" "$E2E_WAIT" not watcher_up
    extensions enable
    await "toggle $t: the watcher back" "$E2E_WAIT" watcher_up
  done
  await "the item in the watcher after the toggles" 30 our_item
  await "the icon in the top bar after the toggles" 30 icon_in_bar
  check "one item in the watcher (got $(items | tr '\n' ' '))" test "$(items | grep -c .)" -eq 1
  # One icon: about as many green pixels as before, not twice as many.
  green=$(bar_green)
  note "green pixels in the bar: $one with one icon, $green after the toggles"
  check "exactly one icon in the top bar" test "$((green * 2))" -lt "$((one * 3))"
  check "the close request is sent" "$XPROBE" close T
  app_ends "the icon to leave the top bar" no_icon_in_bar
  note "PASS GNOME Shell extension toggles"
  exit 0
fi

# --- fresh starts ---------------------------------------------------------------
shown=0
for ((i = 1; i <= STARTS; i++)); do
  start_app "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
  if wait_for 15 our_item && wait_for 15 icon_in_bar; then
    shown=$((shown + 1))
  else
    note "start $i: no icon (watcher lists: $(items | tr '\n' ' '))"
  fi
  stop_pid "$APP_PID"
  await "start $i: the icon to leave the bar" "$E2E_WAIT" no_icon_in_bar
done
note "$shown of $STARTS fresh starts showed the icon"
if [[ ${E2E_COUNT_ONLY:-} == 1 ]]; then exit 0; fi
check "every fresh start shows the icon ($shown of $STARTS)" test "$shown" -eq "$STARTS"

# --- the shell restarted under the program ---------------------------------------
start_app "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
await "the item in the watcher" "$E2E_WAIT" our_item
await "the icon in the top bar" "$E2E_WAIT" icon_in_bar
for r in 1 2; do
  stop_pid "$SHELL_PID"
  start_shell
  await "restart $r: the item back in the watcher" "$E2E_WAIT" our_item
  await "restart $r: the icon back in the top bar" "$E2E_WAIT" icon_in_bar
done
check "no second item after the restarts" test "$(items | grep -c .)" -eq 1

# --- a real double-click: one About window -----------------------------------------
icon_spot
note "icon at $ICON_X,$ICON_Y"
pace
move_to "$ICON_X" "$ICON_Y"
xdotool click --repeat 2 --delay 100 1
await "the double-click to open the About window" "$E2E_WAIT" about_open
check "exactly one About window" stays_false 2 eval '[[ $(about_count) -ne 1 ]]'
# The single click of the pair opened the shell's menu, which the second
# click may have left open: Escape closes it before the About window does.
xdotool key Escape
key_to "$(about_windows)" Escape
await "Esc to close the About window" "$E2E_WAIT" about_closed

# --- right click: the shell's menu, "Zamknij program" -------------------------------
check "no menu before the right click" not menu_shown
pace
move_to "$ICON_X" "$ICON_Y"
xdotool click 3
await "the right click to open the shell's menu" "$E2E_WAIT" menu_shown
sleep 0.5  # its opening animation
mapfile -t lines < <(menu_lines)
check "the menu shows two lines (got ${#lines[@]})" test "${#lines[@]}" -eq 2
read -r close_y close_x <<<"${lines[1]}"
click_at "$close_x" "$close_y"
app_ends "the icon to leave the top bar" no_icon_in_bar
check "no window of the program is left" nothing_open
note "PASS GNOME Shell"
