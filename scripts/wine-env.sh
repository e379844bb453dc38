#!/bin/sh
# The Wine environment the Windows builds are tested in.
#
#   . scripts/wine-env.sh; tarmolin_wine_setup ARCH [PREFIX]
#                                            set it up in this shell
#   scripts/wine-env.sh ARCH PREFIX PROG...  run PROG under Wine in it
#
# ARCH is win32 or win64. PREFIX defaults to ~/.cache/tarmolin/wine-ARCH;
# the builds pass one under their own build folder, so parallel checkouts
# never share a wineserver.
#
# When run with a program and no DISPLAY, the program gets a private Xvfb
# and the prefix's wineserver is stopped afterwards: Wine's desktop process
# stays bound to the display it first saw, and that display is gone then.

tarmolin_wine_setup() {
  tw_arch=$1
  tw_prefix=${2:-}
  case $tw_arch in
    win32|win64) ;;
    *) echo "wine-env: ARCH must be win32 or win64, not '$tw_arch'" >&2; return 2 ;;
  esac
  [ -n "$tw_prefix" ] || tw_prefix="${XDG_CACHE_HOME:-$HOME/.cache}/tarmolin/wine-$tw_arch"
  export WINEDEBUG=-all
  # No .NET or Gecko prompts, and no menu entries written outside the prefix.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export WINEPREFIX="$tw_prefix"
  export WINEARCH="$tw_arch"
  # wine64 alone serves a 64-bit prefix; "wine" picks the loader by binary.
  TARMOLIN_WINE=wine
  if [ "$tw_arch" = win64 ] && ! command -v wine >/dev/null 2>&1; then
    TARMOLIN_WINE=wine64
  fi
  export TARMOLIN_WINE
  tarmolin_wine_init
}

# Creates the prefix once. Several test processes may start at the same
# moment: the first one builds it under a lock, the others wait.
tarmolin_wine_init() {
  [ -f "$WINEPREFIX/.tarmolin-ready" ] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    [ -f "$WINEPREFIX/.tarmolin-ready" ] && exit 0
    echo "wine-env: creating $WINEARCH prefix $WINEPREFIX" >&2
    wineboot --init >/dev/null 2>&1 || { echo "wine-env: wineboot failed" >&2; exit 1; }
    # Until the first boot has settled, the tray takes seconds to appear.
    wineserver -w
    # Hidden windows stall for seconds each without a window manager.
    "$TARMOLIN_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    # "WWW" must never start a real browser from a test.
    "$TARMOLIN_WINE" reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d true /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.tarmolin-ready"
  ) 9>"$WINEPREFIX.lock"
}

tarmolin_wine_run() {
  if [ -z "${DISPLAY:-}" ]; then
    # A display of its own; this script again runs the program inside it.
    TARMOLIN_WINE_OWN_DISPLAY=1 xvfb-run -a -s "-screen 0 1024x768x24" \
      "$TARMOLIN_WINE_SCRIPT" "$WINEARCH" "$WINEPREFIX" "$@"
    return $?
  fi
  "$TARMOLIN_WINE" "$@"
  tw_rc=$?
  if [ "${TARMOLIN_WINE_OWN_DISPLAY:-}" = 1 ]; then
    # Stop the wineserver while its display still exists.
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
  fi
  return $tw_rc
}

case "$0" in
  *wine-env.sh)
    # Run as a program: ARCH PREFIX PROG [ARGS...]
    if [ $# -lt 3 ]; then
      echo "usage: $0 ARCH PREFIX PROGRAM [ARGS...]" >&2
      exit 2
    fi
    TARMOLIN_WINE_SCRIPT=$0
    tarmolin_wine_setup "$1" "$2" || exit $?
    shift 2
    tarmolin_wine_run "$@"
    exit $?
    ;;
  *) ;;  # sourced: the caller runs tarmolin_wine_setup itself
esac
