#!/bin/bash
# Pictures of the real program for the documentation, taken in a private X
# server with trayer as the tray:
#   OUTDIR/about-linux.png  the About window
#   OUTDIR/menu-linux.png   the tray with the menu open
#   OUTDIR/tray-linux.png   the docked icon, 8 times enlarged
# Usage: tests/e2e/screenshots.sh OUTDIR [BUILD_DIR]  (BUILD_DIR: build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:?usage: screenshots.sh OUTDIR [BUILD_DIR]}
build=${2:-$root/build}
mkdir -p "$out"
out=$(cd "$out" && pwd)

if [[ ! -x $build/tarmolin || ! -x $build/tests/e2e/e2e_xprobe || ! -x $build/tests/e2e/e2e_dirwatch ]]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target tarmolin e2e_xprobe e2e_dirwatch
fi

# A white desktop rather than black behind the menu.
E2E_XVFB_ARGS=-wr
. "$here/lib.sh"
e2e_init "$build/tarmolin" "$build/tests/e2e/e2e_xprobe" "$build/tests/e2e/e2e_dirwatch"
start_docked

# The docked icon, its own pixels only, enlarged without smoothing.
icon=$(docked_icon)
snapshot "$icon" "$WORK/tray.png"
convert "$WORK/tray.png" -filter point -scale 800% "$out/tray-linux.png"
note "wrote $out/tray-linux.png"

# The About window as it shows (no window manager, so no frame).
icon_double_click
await "the About window" "$E2E_WAIT" about_open
about=$(about_windows)
pace  # let it finish painting
snapshot "$about" "$out/about-linux.png"
note "wrote $out/about-linux.png"
key_to "$about" Escape
await "the About window to close" "$E2E_WAIT" about_closed

# The menu with the part of the panel it opened from.
open_menu
pace
geometry "$MENU"
mx=$GX my=$GY mw=$GW mh=$GH
geometry "$PANEL"
left=$((mx < GX ? mx : GX))
bottom=$((my + mh + 8))
import -window root "$WORK/root.png"
convert "$WORK/root.png" -crop "$((SCREEN_W - left))x${bottom}+${left}+0" +repage "$out/menu-linux.png"
note "wrote $out/menu-linux.png"
key_to "$MENU" Escape
await "the menu to close" "$E2E_WAIT" menu_closed

"$XPROBE" close T >/dev/null
wait_app_exit
[[ $APP_STATUS -eq 0 ]] || fail "the program ended with status $APP_STATUS"
