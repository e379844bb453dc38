#!/bin/bash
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
#
# Also: wine_stop (the prefix's wineserver stopped and gone) and
# wine_procs_of (the Linux processes running a program in the prefix).

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

tarmolin_wine_setup() {
  local prefix=${2:-}
  arch_info "$1" || return 2
  [ -n "$prefix" ] || prefix="${XDG_CACHE_HOME:-$HOME/.cache}/tarmolin/wine-$1"
  export WINEDEBUG=-all
  # No .NET or Gecko prompts, and no menu entries written outside the prefix.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export WINEPREFIX="$prefix"
  export WINEARCH="$ARCH_WINEARCH"
  # wine64 alone serves a 64-bit prefix; "wine" picks the loader by binary.
  TARMOLIN_WINE=wine
  if [ "$WINEARCH" = win64 ] && ! command -v wine >/dev/null 2>&1; then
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

# wine_stop: the prefix's wineserver, and every Wine process with it, ended.
wine_stop() {
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
}

# wine_procs_of PATH...: Linux ids of the Wine processes of this prefix
# running the program at one of the paths: argv[0] is the path it was
# started by, Windows (quoted or not) or, started by Linux path in a prefix
# of its own architecture, Linux.
wine_procs_of() {
  local d a0 name
  for d in /proc/[0-9]*; do
    { IFS= read -r -d '' a0 <"$d/cmdline"; } 2>/dev/null || continue
    a0=${a0//\"/}
    for name in "$@"; do
      [ "${a0,,}" = "${name,,}" ] || continue
      { tr '\0' '\n' <"$d/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "${d#/proc/}"
      break
    done
  done
}

# tarmolin_wine_run PROG [ARGS...]: without a display, the program gets a
# private one that ends with this script; the wineserver is stopped first,
# while its display still exists.
tarmolin_wine_run() {
  if [ -z "${DISPLAY:-}" ]; then
    WINE_RUN_WORK=$(mktemp -d)
    trap 'wine_stop; stop_started; rm -rf "$WINE_RUN_WORK"' EXIT
    trap 'exit 143' TERM INT
    start_xvfb "$WINE_RUN_WORK" || return 1
  fi
  "$TARMOLIN_WINE" "$@"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  # Run as a program: ARCH PREFIX PROG [ARGS...]
  if [ $# -lt 3 ]; then
    echo "usage: $0 ARCH PREFIX PROGRAM [ARGS...]" >&2
    exit 2
  fi
  tarmolin_wine_setup "$1" "$2" || exit $?
  shift 2
  tarmolin_wine_run "$@"
  exit $?
fi
