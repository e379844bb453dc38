#!/bin/bash
# Installs, from Debian's packages only, what building, running, testing
# and packaging need. Safe to run again: apt skips what is present. Needs
# root, or sudo for the packages that are missing.
#
#   scripts/install-deps.sh                  everything (scripts/test.sh)
#   scripts/install-deps.sh --run            what scripts/run.sh needs to
#                                            build and start the program
#   scripts/install-deps.sh --run-headless   the same, and the virtual
#                                            display with a tray that
#                                            scripts/run.sh starts when
#                                            there is no display
set -eu

# Building and running the Linux program: compiler, CMake, Ninja, Qt 6 (its
# private GUI headers too: Qt's tray icon is made under a plain platform
# theme, so that Qt never asks a StatusNotifierWatcher synchronously) and
# the About window's fonts.
RUN="g++ cmake ninja-build qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev libxcb1-dev
  fonts-liberation fonts-dejavu-core"
# No display: a virtual X server, a tray, window lookups, screenshots.
HEADLESS="xvfb trayer x11-utils imagemagick"
# The tests (with the tray hosts of the end-to-end tests), the benchmarks,
# the fuzz target (clang with libFuzzer), and the Linux packages and their
# checkers (hardening-check is devscripts'; scripts/package-linux.sh builds
# the Debian source package with debhelper, the RPM with rpm's rpmbuild,
# checks with blhc, rpmlint and autopkgtest, and compares two builds,
# diffoscope showing where they differ).
# The accessibility test reads the tray button and the About window
# through the AT-SPI bus.
NATIVE="pkg-config libgtest-dev libgmock-dev googletest libx11-dev
  python3
  xauth xdotool dbus dbus-x11 dunst
  haskell-status-notifier-item-utils libglib2.0-bin faketime libfaketime
  xfce4-panel xfwm4 sway waybar qt6-wayland grim util-linux passwd
  plasma-workspace plasma-desktop kded5 lxqt-panel openbox
  gnome-shell gnome-shell-extension-appindicator python3-gi
  at-spi2-core python3-pyatspi
  libwayland-dev libwayland-bin
  file dpkg-dev devscripts fakeroot valgrind
  clang libclang-rt-14-dev
  lintian appstream desktop-file-utils man-db groff-base librsvg2-bin icoutils
  debhelper blhc autopkgtest rpm rpmlint cpio diffoscope-minimal"
WINDOWS="g++-mingw-w64-i686 g++-mingw-w64-x86-64 g++-mingw-w64-i686-posix
  g++-mingw-w64-x86-64-posix binutils-mingw-w64 zip
  wine wine64 fonts-wine nsis unzip"
I386="wine32:i386"

case ${1:-} in
  "") WANT="$RUN $HEADLESS $NATIVE $WINDOWS" ;;
  --run) WANT=$RUN I386="" ;;
  --run-headless) WANT="$RUN $HEADLESS" I386="" ;;
  *) echo "usage: $0 [--run | --run-headless]" >&2; exit 2 ;;
esac

missing=""
for p in $WANT $I386; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "install ok installed" \
    || missing="$missing $p"
done
[ -z "$missing" ] && { echo "install-deps: all packages present"; exit 0; }

as_root=""
if [ "$(id -u)" != 0 ]; then
  command -v sudo >/dev/null || {
    echo "install-deps: missing:$missing; install them as root: $0 ${1:-}" >&2
    exit 1
  }
  as_root=sudo
fi
echo "install-deps: installing:$missing"
apt_get() { $as_root env DEBIAN_FRONTEND=noninteractive apt-get "$@"; }
if [ -n "$I386" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $as_root dpkg --add-architecture i386
fi
apt_get update -qq
# shellcheck disable=SC2086
apt_get install -y -qq --no-install-recommends $WANT
[ -z "$I386" ] && exit 0
# The 32-bit Wine is wanted for the reference (i686) build; the 64-bit build
# is tested without it, so a failure here is reported, not fatal.
apt_get install -y -qq --no-install-recommends $I386 \
  || echo "install-deps: warning: wine32:i386 could not be installed; 32-bit tests will be skipped" >&2
