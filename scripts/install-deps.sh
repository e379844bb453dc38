#!/bin/sh
# Installs everything the build, the tests and the packaging need, from
# Debian's packages only. Safe to run again: apt skips what is present.
set -eu

NATIVE="cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev googletest libx11-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  fonts-liberation fonts-dejavu-core python3 python3-fonttools
  xvfb xauth trayer xdotool x11-utils imagemagick dbus dbus-x11
  haskell-status-notifier-item-utils libglib2.0-bin faketime libfaketime
  xfce4-panel xfwm4 sway waybar qt6-wayland grim util-linux passwd
  libwayland-dev libwayland-bin
  file dpkg-dev fakeroot valgrind"
WINDOWS="g++-mingw-w64-i686 g++-mingw-w64-x86-64 g++-mingw-w64-i686-posix
  g++-mingw-w64-x86-64-posix binutils-mingw-w64 zip
  wine wine64 fonts-wine nsis unzip"
I386="wine32:i386"

missing=""
for p in $NATIVE $WINDOWS $I386; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "install ok installed" \
    || missing="$missing $p"
done
[ -z "$missing" ] && { echo "install-deps: all packages present"; exit 0; }
echo "install-deps: installing:$missing"

export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends $NATIVE $WINDOWS
# The 32-bit Wine is wanted for the reference (i686) build; the 64-bit build
# is tested without it, so a failure here is reported, not fatal.
apt-get install -y -qq --no-install-recommends $I386 \
  || echo "install-deps: warning: wine32:i386 could not be installed; 32-bit tests will be skipped" >&2
