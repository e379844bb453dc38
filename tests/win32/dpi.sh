#!/bin/bash
# The Win32 backend at 96 to 288 DPI under Wine: the About window's client
# size, title font and buttons follow the DPI of its screen (96, 120, 144),
# the counter icon files are the same bytes at every DPI, including 168, 192
# and 216, where 1440 / DPI is not whole, and the icon the shell gets has
# the small-icon size of the DPI.
#
#   dpi.sh ARCH PREFIX BACKEND_TESTS_EXE WORK_DIR
#
# The DPI is the prefix's HKCU\Control Panel\Desktop\LogPixels; Wine reads
# it when its server starts, so the server is restarted for each value, and
# the value is removed again at the end. Runs on a private Xvfb display.
set -u

ARCH=$1 PREFIX=$2 TESTS=$3 WORK=$4
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../scripts/wine-env.sh"
tarmolin_wine_setup "$ARCH" "$PREFIX" || exit 1

set_dpi() {
  wine_stop
  "$TARMOLIN_WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
    /d "$1" /f >/dev/null 2>&1
  wine_stop
}
at_exit stop_started
at_exit wine_stop
at_exit '"$TARMOLIN_WINE" reg delete "HKCU\Control Panel\Desktop" /v LogPixels /f >/dev/null 2>&1'
at_exit wine_stop

mkdir -p "$WORK"
start_xvfb "$WORK" || exit 1
status=0
DPIS="96 120 144 168 192 216 240 288"
for dpi in $DPIS; do
  set_dpi "$dpi"
  out="$WORK/icons-$dpi.bin"
  rm -f "$out"
  echo "==== $dpi DPI"
  filter='AtScreenDpi.*'
  case $dpi in 96 | 120 | 144) filter="AboutWindow.LaidOutAtTheDpiOfItsMonitor:$filter" ;; esac
  if ! TARMOLIN_EXPECT_DPI=$dpi TARMOLIN_ICON_OUT=$(winepath -w "$out" 2>/dev/null) \
      "$TARMOLIN_WINE" "$TESTS" --gtest_filter="$filter"; then
    echo "dpi: FAIL at $dpi DPI" >&2
    status=1
  fi
  [ -s "$out" ] || { echo "dpi: no icon files at $dpi DPI" >&2; status=1; }
done
for dpi in ${DPIS#96 }; do
  if ! cmp "$WORK/icons-96.bin" "$WORK/icons-$dpi.bin"; then
    echo "dpi: the counter icon differs between 96 and $dpi DPI" >&2
    status=1
  fi
done
[ "$status" = 0 ] && echo "dpi: PASS ($ARCH)"
exit $status
