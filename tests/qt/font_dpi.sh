#!/bin/bash
# The Qt backend on a real X display (Xvfb, the xcb platform) at font DPIs
# 96 to 288: every count of the table still gives exactly the face's icon
# file and the face's pictures at every tray size, whether the DPI reaches
# the program as its logical DPI or as Qt's scale factor.
#   font_dpi.sh QT_BACKEND_TESTS
set -u
TESTS=$1
. "$(dirname "$0")/../../scripts/lib.sh"
for tool in Xvfb xwininfo; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not installed" >&2; exit 77; }
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tarmolin-fontdpi.XXXXXX")
trap 'stop_started; rm -rf "$WORK"' EXIT
start_xvfb "$WORK" || exit 1
status=0
# Qt 6 turns a font DPI into a scale factor (1.25 at 120) and keeps the
# logical DPI at 96; with its scaling off the font DPI is the logical DPI.
# Both are tried.
for dpi in 96 120 144 168 192 216 240 288; do
  echo "==== font DPI $dpi, Qt's scaling off"
  if ! env -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS QT_QPA_PLATFORM=xcb QT_FONT_DPI=$dpi \
      QT_ENABLE_HIGHDPI_SCALING=0 TARMOLIN_EXPECT_DPI=$dpi "$TESTS" \
      --gtest_filter='QtRig.TwipsScaleIsTheScreensDpi:QtRig.EachCount*:QtRig.PaintedSlot*'; then
    echo "font_dpi: FAIL at $dpi DPI" >&2
    status=1
  fi
  echo "==== font DPI $dpi, Qt's scaling on"
  if ! env -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS QT_QPA_PLATFORM=xcb QT_FONT_DPI=$dpi \
      "$TESTS" --gtest_filter='QtRig.EachCount*:QtRig.PaintedSlot*'; then
    echo "font_dpi: FAIL at $dpi DPI, scaled" >&2
    status=1
  fi
done
exit $status
