#!/bin/bash
# The real tarmolin.exe under Wine, docked in a real XEmbed tray (trayer) on
# a private Xvfb display, driven from outside by driver.exe. The display is
# the script's own: Wine's tray joins whatever display its desktop process
# first saw, so nothing may be left over from elsewhere.
#
#   e2e.sh ARCH PREFIX TARMOLIN_EXE DRIVER_EXE [SHOT_DIR]
#
# SHOT_DIR, when given, receives screenshots of the docked icon and the
# About window. Runs that need many ticks shorten the timer through
# TARMOLIN_TEST_TICK_MS.
set -u

ARCH=$1 PREFIX=$2 EXE=$3 DRIVER=$4 SHOTS=${5:-}
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../scripts/wine-env.sh"
tarmolin_wine_setup "$ARCH" "$PREFIX" || exit 1

ICON=
WORK=$(mktemp -d)
at_exit 'rm -rf "$WORK"'
# The tray and the display go last: Wine ends while its display is there.
at_exit stop_started
at_exit wine_stop
at_exit '[ -n "$ICON" ] && rm -f "$ICON"'
at_exit '"$TARMOLIN_WINE" reg add "HKCU\Software\Wine\WineBrowser" /v Browsers /d true /f >/dev/null 2>&1'
start_xvfb "$WORK" || fail "Xvfb did not start"

# The title bar draws its buttons with Marlett; Wine's own copy (fonts-wine)
# is not found outside the prefix, and without it the close box shows "r".
FONTS="$WINEPREFIX/drive_c/windows/Fonts"
if [ -n "$SHOTS" ] && [ -f /usr/share/wine/fonts/marlett.ttf ] && [ ! -f "$FONTS/marlett.ttf" ]; then
  mkdir -p "$FONTS" && cp /usr/share/wine/fonts/marlett.ttf "$FONTS/"
fi

wine_stop

# The user's temp folder as Linux sees it.
TEMP_WIN=$("$TARMOLIN_WINE" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')
TEMP_UNIX=$(winepath -u "$TEMP_WIN" 2>/dev/null)
[ -d "$TEMP_UNIX" ] || fail "no temp folder ($TEMP_WIN -> $TEMP_UNIX)"
# Each copy's icon file is named after its process: trm-<pid>.ico.
icon_files() { find "$TEMP_UNIX" -maxdepth 1 -name 'trm-*.ico' | grep -c . ; }
program_pid() { "$TARMOLIN_WINE" "$DRIVER" pid | tr -d '\r'; }

find "$TEMP_UNIX" -maxdepth 1 -name 'trm-*.ico' -delete

# The desktop's browser, as Wine starts it for "WWW": a stub that notes
# the address it was asked to open.
URLS="$WORK/urls"
export TARMOLIN_E2E_URLS="$URLS"
"$TARMOLIN_WINE" reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers \
  /d "$HERE/browser-stub.sh" /f >/dev/null 2>&1 || fail "cannot set the stub browser"
start_trayer || fail "trayer did not start"
BEFORE=$(panel_children); BEFORE=${BEFORE:-0}

"$TARMOLIN_WINE" "$EXE" &
APP_PID=$!

docked() { [ "$(panel_children)" -gt "$BEFORE" ]; }
wait_for 30 docked || fail "the icon did not dock in the tray (panel children: $(panel_children))"
echo "e2e: docked (panel children $BEFORE -> $(panel_children))"

"$TARMOLIN_WINE" "$DRIVER" find || fail "driver find"
ICON="$TEMP_UNIX/trm-$(program_pid).ico"
# The first tick writes, loads and deletes the icon file; by the time the
# icon has docked it is short-lived at most.
no_icon_file() { [ ! -e "$ICON" ] && [ ! -L "$ICON" ]; }
wait_for 10 no_icon_file || fail "trm.ico stays in $TEMP_UNIX"

if [ -n "$SHOTS" ]; then
  mkdir -p "$SHOTS"
  import -window root "$SHOTS/docked-$ARCH.png"
fi

ABOUT=$("$TARMOLIN_WINE" "$DRIVER" about) || fail "driver about"
echo "$ABOUT"
if [ -n "$SHOTS" ]; then
  sleep 0.5  # let the window paint for the picture; no assertion waits on it
  import -window root "$SHOTS/about-$ARCH.png"
  # The window alone, frame included: the README's picture.
  GEOMETRY=$(echo "$ABOUT" | sed -n 's/.* geometry \([0-9x+]*\).*/\1/p' | tr -d '\r')
  [ -n "$GEOMETRY" ] && convert "$SHOTS/about-$ARCH.png" -crop "$GEOMETRY" +repage \
    "$SHOTS/about-window-$ARCH.png"
fi
"$TARMOLIN_WINE" "$DRIVER" www || fail "driver www"
opened() { grep -qx 'https://tarmolin.example.com/' "$URLS" 2>/dev/null; }
wait_for 20 opened || fail "WWW did not open the home page (got: $(cat "$URLS" 2>/dev/null))"
"$TARMOLIN_WINE" "$DRIVER" count-about 1 || fail "WWW closed the About window"

# "Zamknij program" chosen in the real menu while About is open.
"$TARMOLIN_WINE" "$DRIVER" menu-close || fail "driver menu-close"
wait "$APP_PID"
RC=$?
[ "$RC" -eq 0 ] || fail "tarmolin.exe exited with $RC"
undocked() { [ "$(panel_children)" -le "$BEFORE" ]; }
wait_for 10 undocked || fail "the icon stayed in the tray"
no_icon_file || fail "$ICON left behind"
echo "e2e: closed from the menu with About open"

# Another program floods the main window with timer messages: ticks nest
# only a few deep, the program survives and goes on ticking, and a close
# leaves no icon file.
TARMOLIN_TEST_TICK_MS=50 "$TARMOLIN_WINE" "$EXE" &
APP_PID=$!
wait_for 30 docked || fail "the icon did not dock (flood)"
"$TARMOLIN_WINE" "$DRIVER" find >/dev/null || fail "driver find (flood)"
for round in 1 2 3; do
  "$TARMOLIN_WINE" "$DRIVER" flood 5000 || fail "driver flood (round $round)"
done
"$TARMOLIN_WINE" "$DRIVER" ticks 1 10 || fail "no ticks after the flood"
"$TARMOLIN_WINE" "$DRIVER" close || fail "driver close (flood)"
wait "$APP_PID"
RC=$?
[ "$RC" -eq 0 ] || fail "tarmolin.exe exited with $RC after the flood"
wait_for 10 undocked || fail "the icon stayed in the tray (flood)"
[ "$(icon_files)" -eq 0 ] || fail "icon file left after the flood: $(ls "$TEMP_UNIX")"
echo "e2e: survived 15,000 posted timer messages"

# Two copies in one tray, each ticking every 20 ms: each has its own icon
# file, every tick of each succeeds (a failed one writes a line to the
# debug output), and both close cleanly.
for n in 1 2; do
  WINEDEBUG=-all,+debugstr TARMOLIN_TEST_TICK_MS=20 "$TARMOLIN_WINE" "$EXE" \
    2>"$WORK/copy$n.log" &
  eval "COPY$n=\$!"
done
two_docked() { [ "$(panel_children)" -ge $((BEFORE + 2)) ]; }
wait_for 30 two_docked || fail "two copies did not both dock"
"$TARMOLIN_WINE" "$DRIVER" ticks 2 100 || fail "a copy stopped updating"
"$TARMOLIN_WINE" "$DRIVER" close-all || fail "driver close-all (two copies)"
for pid in "$COPY1" "$COPY2"; do
  wait "$pid"
  RC=$?
  [ "$RC" -eq 0 ] || fail "a copy exited with $RC"
done
wait_for 10 undocked || fail "an icon stayed in the tray (two copies)"
if grep -h "tarmolin:" "$WORK/copy1.log" "$WORK/copy2.log"; then
  fail "a tick of one copy failed"
fi
[ "$(icon_files)" -eq 0 ] || fail "icon file left by two copies: $(ls "$TEMP_UNIX")"
echo "e2e: two copies ticked side by side"

# Someone plants a link at the icon's name: the file it points to is
# neither written nor deleted, and the link, not being the program's,
# stays. This time the session ends instead of a close: the same clean
# exit.
VICTIM="$WORK/victim"
echo "not to be overwritten" >"$VICTIM"
# The debug output shows each fault a tick reports.
WINEDEBUG=-all,+debugstr TARMOLIN_TEST_TICK_MS=50 "$TARMOLIN_WINE" "$EXE" \
  2>"$WORK/link.log" &
APP_PID=$!
wait_for 30 docked || fail "the icon did not dock (link planted)"
"$TARMOLIN_WINE" "$DRIVER" find >/dev/null || fail "driver find (link planted)"
ICON="$TEMP_UNIX/trm-$(program_pid).ico"
# Planted between two ticks (ln fails while a tick's own file is there);
# the next ones meet it.
plant() { ln -s "$VICTIM" "$ICON" 2>/dev/null; }
wait_for 10 plant || fail "could not plant the link"
# A tick has met the link when the program says it could not write.
met_link() { grep -q "tarmolin: cannot write the icon file" "$WORK/link.log"; }
wait_for 20 met_link || fail "no tick met the planted link ($(grep -h tarmolin: "$WORK/link.log"))"
"$TARMOLIN_WINE" "$DRIVER" endsession || fail "driver endsession (link planted)"
wait "$APP_PID"
RC=$?
[ "$RC" -eq 0 ] || fail "tarmolin.exe exited with $RC (link planted)"
[ -f "$VICTIM" ] || fail "the link's target was deleted"
[ "$(cat "$VICTIM")" = "not to be overwritten" ] || fail "written through the planted link"
[ -L "$ICON" ] || fail "the planted link was removed or replaced"
wait_for 10 undocked || fail "the icon stayed in the tray after the session ended"

echo "e2e: PASS ($ARCH)"
