#!/bin/sh
# The real tarmolin.exe under Wine, docked in a real XEmbed tray (trayer) on
# a private Xvfb display, driven from outside by driver.exe.
#
#   e2e.sh ARCH PREFIX TARMOLIN_EXE DRIVER_EXE [SHOT_DIR]
#
# SHOT_DIR, when given, receives screenshots of the docked icon and the
# About window.
set -u

if [ "${TARMOLIN_E2E_DISPLAY:-}" != 1 ]; then
  # A display of our own: Wine's tray joins whatever display its desktop
  # process first saw, so nothing may be left over from elsewhere.
  TARMOLIN_E2E_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

ARCH=$1 PREFIX=$2 EXE=$3 DRIVER=$4 SHOTS=${5:-}
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../scripts/wine-env.sh"
tarmolin_wine_setup "$ARCH" "$PREFIX" || exit 1

fail() { echo "e2e: FAIL: $*" >&2; cleanup; exit 1; }
TRAYER_PID=
ICON= WORK=
cleanup() {
  "$TARMOLIN_WINE" reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers \
    /d true /f >/dev/null 2>&1
  [ -n "$TRAYER_PID" ] && kill "$TRAYER_PID" 2>/dev/null
  TRAYER_PID=
  [ -n "$ICON" ] && rm -f "$ICON"
  [ -n "$WORK" ] && rm -rf "$WORK"
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
}

# Bounded wait: wait_for SECONDS COMMAND...
wait_for() {
  tw_n=$(($1 * 10)); shift
  while ! "$@"; do
    tw_n=$((tw_n - 1))
    [ "$tw_n" -gt 0 ] || return 1
    sleep 0.1
  done
}

# The title bar draws its buttons with Marlett; Wine's own copy (fonts-wine)
# is not found outside the prefix, and without it the close box shows "r".
FONTS="$WINEPREFIX/drive_c/windows/Fonts"
if [ -n "$SHOTS" ] && [ -f /usr/share/wine/fonts/marlett.ttf ] && [ ! -f "$FONTS/marlett.ttf" ]; then
  mkdir -p "$FONTS" && cp /usr/share/wine/fonts/marlett.ttf "$FONTS/"
fi

wineserver -k >/dev/null 2>&1
wineserver -w >/dev/null 2>&1

# The user's temp folder as Linux sees it.
TEMP_WIN=$("$TARMOLIN_WINE" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')
TEMP_UNIX=$(winepath -u "$TEMP_WIN" 2>/dev/null)
[ -d "$TEMP_UNIX" ] || fail "no temp folder ($TEMP_WIN -> $TEMP_UNIX)"
ICON="$TEMP_UNIX/trm.ico"

rm -f "$ICON"
WORK=$(mktemp -d)

# The desktop's browser, as Wine starts it for "WWW": a stub that notes
# the address it was asked to open.
URLS="$WORK/urls"
export TARMOLIN_E2E_URLS="$URLS"
"$TARMOLIN_WINE" reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers \
  /d "$HERE/browser-stub.sh" /f >/dev/null 2>&1 || fail "cannot set the stub browser"
. "$HERE/trayer.sh"
start_trayer || fail "trayer did not start"
BEFORE=$(children); BEFORE=${BEFORE:-0}

"$TARMOLIN_WINE" "$EXE" &
APP_PID=$!

docked() { [ "$(children)" -gt "$BEFORE" ]; }
wait_for 30 docked || fail "the icon did not dock in the tray (panel children: $(children))"
echo "e2e: docked (panel children $BEFORE -> $(children))"

"$TARMOLIN_WINE" "$DRIVER" find || fail "driver find"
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

"$TARMOLIN_WINE" "$DRIVER" close || fail "driver close"
wait "$APP_PID"
RC=$?
[ "$RC" -eq 0 ] || fail "tarmolin.exe exited with $RC"
undocked() { [ "$(children)" -le "$BEFORE" ]; }
wait_for 10 undocked || fail "the icon stayed in the tray"
no_icon_file || fail "trm.ico left in $TEMP_UNIX"

# Someone plants a link at the icon's name before the program starts: the
# file it points to is neither written nor deleted, and the link, not
# being the program's, stays. This time the session ends instead of a
# close: the same clean exit.
VICTIM="$WORK/victim"
echo "not to be overwritten" >"$VICTIM"
ln -s "$VICTIM" "$ICON"
"$TARMOLIN_WINE" "$EXE" &
APP_PID=$!
wait_for 30 docked || fail "the icon did not dock with a link planted"
"$TARMOLIN_WINE" "$DRIVER" find || fail "driver find (link planted)"
"$TARMOLIN_WINE" "$DRIVER" endsession || fail "driver endsession (link planted)"
wait "$APP_PID"
RC=$?
[ "$RC" -eq 0 ] || fail "tarmolin.exe exited with $RC (link planted)"
[ -f "$VICTIM" ] || fail "the link's target was deleted"
[ "$(cat "$VICTIM")" = "not to be overwritten" ] || fail "written through the planted link"
[ -L "$ICON" ] || fail "the planted link was removed or replaced"
wait_for 10 undocked || fail "the icon stayed in the tray after the session ended"

cleanup
echo "e2e: PASS ($ARCH)"
