#!/bin/bash
# The Windows packages under Wine, in a real XEmbed tray (trayer) on a
# private Xvfb display: the zip, the silent installer and uninstaller.
#
#   tests/win32-package/test.sh [--dist DIR] [--version V] [--arch "win32 win64 wow64"]
#
# DIR (default out/windows) holds what scripts/package-windows.sh made.
# win32 and win64 test each package in a Wine prefix of its architecture,
# build-ARCH/wine-package-prefix; wow64 tests the 32-bit package on 64-bit
# Windows (the win64 prefix), where most 32-bit copies will run. Each uses
# the driver of the Win32 tests of its build (build-ARCH/tests/win32).
# Prints one line per check and ends with "N passed, N failed"; exits 1 when
# any check failed, 2 when the test could not run at all.
set -u

HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../scripts/wine-env.sh"
ROOT=$TARMOLIN_ROOT
DIST=$ROOT/out/windows
VERSION=$(project_version)
ARCHES="win32 win64 wow64"
while [ $# -gt 0 ]; do
  case $1 in
    --dist) shift; DIST=${1:?} ;;
    --version) shift; VERSION=${1:?} ;;
    --arch) shift; ARCHES=${1:?} ;;
    *) echo "usage: $0 [--dist DIR] [--version V] [--arch \"win32 win64 wow64\"]" >&2; exit 2 ;;
  esac
  shift
done

PASSED=0 FAILED=0 SKIPPED=""
pass() { PASSED=$((PASSED + 1)); echo "ok   $ARCH: $1"; }
fail() { FAILED=$((FAILED + 1)); echo "FAIL $ARCH: $1${2:+ ($2)}"; }
check() {  # check WHAT COMMAND...
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
check_eq() {  # check_eq WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$1" "expected '$2', got '$3'"; fi
}
quietly() { "$@" >/dev/null 2>&1; }

WORK=$(mktemp -d)
# A display of its own (Wine's tray joins whatever display its desktop
# process first saw); Wine ends while it and the tray are there.
finish() {
  if [ -n "${WINEPREFIX:-}" ]; then wine_stop; fi
  stop_started
  rm -rf "$WORK"
}
trap finish EXIT

start_xvfb "$WORK" || exit 2
start_trayer || { echo "trayer did not start" >&2; exit 2; }

RUN_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
UNINST_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarmolin'

# reg_get KEY NAME: the value's data; fails when the value is missing.
reg_get() {
  local out
  out=$(wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r') || return 1
  printf '%s\n' "$out" | sed -n "s/^    $2    REG_[A-Z_]*    //p" | head -n 1
}
reg_has() { wine reg query "$1" /v "$2" >/dev/null 2>&1; }
key_has() { wine reg query "$1" >/dev/null 2>&1; }

# A C: path in Linux terms, inside this prefix.
unix_of() { local p=${1#[Cc]:}; printf '%s/drive_c%s\n' "$WINEPREFIX" "${p//\\//}"; }

running() { [ -n "$(wine_procs_of "$@")" ]; }
# Ids of this prefix's NSIS uninstallers copied to the temp folder.
uninstallers() {
  local d
  for d in /proc/[0-9]*; do
    { tr '\0' ' ' <"$d/cmdline"; } 2>/dev/null | grep -qi '~nsu[^\\]*\\Un' || continue
    { tr '\0' '\n' <"$d/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "${d#/proc/}"
  done
}

# What lies in drive_c (outside the temp folders, which Wine and NSIS use
# for themselves), with size and time of every file.
tree_of() {
  (cd "$WINEPREFIX/drive_c" && find . -path './users/*/Temp' -prune -o \
     \( -type f -printf 'f %p %s %T@\n' \) -o \( -type d -printf 'd %p\n' \) -o -printf 'l %p\n') | sort
}
# The user's and the machine's software keys, as text; without the keys
# Wine keeps for the running session's settings, which come and go.
registry_of() {
  local k
  for k in HKCU HKLM\\Software; do
    wine reg export "$k" "$WORK/reg.tmp" /y >/dev/null 2>&1 || return 1
    # Left out: what Wine itself writes now and then, its temporary
    # settings and the fonts it registers when it rescans them.
    iconv -f UTF-16 -t UTF-8 "$WORK/reg.tmp" | tr -d '\r' | awk '
      /^\[/ { skip = index($0, "\\Software\\Wine\\Temporary System Parameters") > 0 ||
                     $0 ~ /\\CurrentVersion\\Fonts\]$/ }
      !skip'
  done
}

# wait_closed LAUNCHER_PID SECONDS: the program's exit status, or 124 when
# it is still running.
wait_closed() {
  wait_for "$2" not alive "$1" || return 124
  wait "$1"
}

# Leftovers of an interrupted earlier run would pass for the installer's
# work; the prefix is this test's own, so they are simply removed.
preclean() {
  local any=0 p
  for p in "$INST" "$(unix_of 'C:\Tarmolin Test')" "$LNK"; do
    [ -e "$p" ] && { rm -rf "$p"; any=1; }
  done
  for p in "$RUN_KEY /v Tarmolin" "$UNINST_KEY"; do
    # shellcheck disable=SC2086
    wine reg query $p >/dev/null 2>&1 && { wine reg delete $p /f >/dev/null 2>&1; any=1; }
  done
  # The key above the uninstall entry, as a new profile has it: absent.
  p=${UNINST_KEY%\\*}
  if key_has "$p" && [ "$(wine reg query "$p" 2>/dev/null | tr -d '\r' | grep -c .)" -le 1 ]; then
    wine reg delete "$p" /f >/dev/null 2>&1; any=1
  fi
  [ "$any" = 1 ] && echo "note $ARCH: removed leftovers of an earlier run from the prefix"
}

install() {  # install ARGS...: the installer's exit status
  wine "$SETUP" "$@" >/dev/null 2>&1
}
# The uninstaller as the test's own copy outside the folder, told where the
# installation is (_?=): it then runs in place and returns when done.
uninstall_sync() {  # uninstall_sync WINDOWS_INSTDIR
  cp "$(unix_of "$1")/uninstall.exe" "$WORK/uninstall-copy.exe" || return 1
  # Unquoted, split at its spaces: Wine would quote a word with spaces, and
  # NSIS takes _?= only bare, as the rest of the command line.
  local rc IFS=' '
  set -f
  wine "$WORK/uninstall-copy.exe" /S _?=$1 >/dev/null 2>&1
  rc=$?
  set +f
  rm -f "$WORK/uninstall-copy.exe"
  return $rc
}
installed_files() {  # installed_files UNIX_DIR
  local f
  for f in tarmolin.exe h.dat README.txt LICENSE.txt tarmolin.ico uninstall.exe; do
    [ -f "$1/$f" ] || return 1
  done
}
same_as_zip() {  # same_as_zip UNIX_DIR: the payload files as in the zip
  local f
  for f in tarmolin.exe h.dat README.txt LICENSE.txt; do
    cmp -s "$1/$f" "$ZIPDIR/$f" || return 1
  done
}
# same_icon A.ico B.ico: the same sizes, pixel for pixel (icotool, from
# icoutils, reads both; the order of the images does not matter).
same_icon() {
  local a=$WORK/icon-a b=$WORK/icon-b f
  rm -rf "$a" "$b"; mkdir -p "$a" "$b"
  icotool -x -o "$a" "$1" && icotool -x -o "$b" "$2" || return 1
  [ "$(ls "$a" | sed 's/.*_//' | sort)" = "$(ls "$b" | sed 's/.*_//' | sort)" ] || return 1
  for f in "$a"/*.png; do
    cmp -s <(convert "$f" rgba:-) <(convert "$b"/*_"${f##*_}" rgba:-) || return 1
  done
}
# The application icon is the drawing data/tarmolin.svg: its 48-pixel image
# is that drawing rendered at 48 pixels.
is_app_icon() {  # is_app_icon ICO
  local d=$WORK/icon-app
  rm -rf "$d"; mkdir -p "$d"
  icotool -x -w 48 -o "$d" "$1" && [ "$(ls "$d" | wc -l)" = 1 ] || return 1
  cmp -s <(convert "$d"/*.png rgba:-) \
    <(rsvg-convert -w 48 -h 48 "$ROOT/data/tarmolin.svg" | convert png:- rgba:-)
}
# Every path that appeared or changed since the snapshot is the
# installation itself, the shortcut or a folder above the installation.
only_installed_paths() {  # only_installed_paths BEFORE AFTER UNIX_INSTDIR
  local rel=./${3#"$WINEPREFIX/drive_c/"} lnk=./${LNK#"$WINEPREFIX/drive_c/"} path ok=0
  while IFS= read -r path; do
    case $path in
      "$rel"|"$rel"/*|"$lnk") continue ;;
    esac
    case "$rel/" in "$path"/*) continue ;; esac
    echo "  outside the installation: $path"
    ok=1
  done < <(comm -13 "$1" "$2" | sed -E 's/^f (.*) [0-9]+ [0-9.]+$/\1/; s/^[dl] //')
  return $ok
}

run_arch() {
  ARCH=$1
  local pkg=$1 windows=$1
  case $ARCH in
    win32|win64) ;;
    wow64) pkg=win32 windows=win64 ;;
    *) fail "no such architecture"; return ;;
  esac
  local zip="$DIST/tarmolin-$VERSION-$pkg.zip"
  SETUP="$DIST/tarmolin-$VERSION-$pkg-setup.exe"
  local driver="$ROOT/build-$pkg/tests/win32/win32_driver.exe"
  arch_info "$pkg"
  local machine=$ARCH_MACHINE cc=$ARCH_TRIPLE-gcc
  local f
  for f in "$zip" "$SETUP" "$driver"; do
    [ -f "$f" ] || { fail "missing $f"; return; }
  done
  # The system must not stretch its pages at 125 % and more.
  check "installer's manifest declares it DPI-aware" grep -aqF \
    '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>' "$SETUP"
  if ! arch_runnable "$pkg"; then
    SKIPPED="$SKIPPED $ARCH"
    echo "skip $ARCH: wine32:i386 is not installed"
    return
  fi

  tarmolin_wine_setup "$windows" "$ROOT/build-$windows/wine-package-prefix" || { fail "Wine prefix"; return; }
  # Wine would copy Start-menu entries into the Linux desktop's menus,
  # outside the prefix.
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
  wine_stop

  local localapp appdata
  localapp=$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
  appdata=$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
  case $localapp in C:\\*) ;; *) fail "no %LOCALAPPDATA% ($localapp)"; return ;; esac
  INST_WIN="$localapp\\Programs\\Tarmolin"
  INST=$(unix_of "$INST_WIN")
  local exe_win="$INST_WIN\\tarmolin.exe"
  local programs; programs=$(unix_of "$localapp\\Programs")
  LNK=$(unix_of "$appdata\\Microsoft\\Windows\\Start Menu\\Programs\\Tarmolin.lnk")
  preclean
  # A first install creates %LOCALAPPDATA%\Programs; the uninstaller then
  # has to take it away again.
  rmdir "$programs" 2>/dev/null

  local base; base=$(panel_children)

  # --- the zip -----------------------------------------------------------
  check "zip is intact" unzip -tqq "$zip"
  check_eq "zip holds tarmolin.exe, h.dat, README.txt and LICENSE.txt side by side" \
    "LICENSE.txt README.txt h.dat tarmolin.exe" "$(unzip -Z1 "$zip" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
  ZIPDIR="$WORK/zip-$ARCH"
  rm -rf "$ZIPDIR"; mkdir -p "$ZIPDIR"
  unzip -q "$zip" -d "$ZIPDIR"
  check "zip's h.dat is the program's icon head" cmp -s "$ZIPDIR/h.dat" "$ROOT/data/h.dat"
  check "zip's LICENSE.txt is LICENSE, with Windows line ends" \
    cmp -s <(sed 's/\r$//' "$ZIPDIR/LICENSE.txt") "$ROOT/LICENSE"
  check "zip's LICENSE.txt has CRLF line ends only" not grep -qv $'\r$' "$ZIPDIR/LICENSE.txt"
  wrestool -x --type=14 "$SETUP" >"$WORK/setup.ico" 2>/dev/null
  check "installer's own icon is the application icon" is_app_icon "$WORK/setup.ico"
  check_eq "zip's tarmolin.exe is a $pkg program" "$machine" \
    "$(objdump -f "$ZIPDIR/tarmolin.exe" 2>/dev/null | sed -n 's/.*file format //p')"
  local zipexe_win; zipexe_win=$(winepath -w "$ZIPDIR/tarmolin.exe" 2>/dev/null)
  wine "$ZIPDIR/tarmolin.exe" >/dev/null 2>&1 &
  local zip_pid=$!
  check "unzipped program docks in the tray" wait_for 30 docked_count $((base + 1))
  check "unzipped program's main window is there" quietly wine "$driver" find
  local with_zip; with_zip=$(panel_children)

  # --- silent install, default: autostart on -------------------------------
  local tree0 reg0
  tree_of >"$WORK/tree0"
  registry_of >"$WORK/reg0" || fail "registry export"
  install /S
  check_eq "silent install exits 0" 0 $?
  check "installed: tarmolin.exe, h.dat, README.txt, LICENSE.txt, tarmolin.ico, uninstall.exe" \
    installed_files "$INST"
  check "installed files are the zip's" same_as_zip "$INST"
  check "installed tarmolin.ico is the application icon" is_app_icon "$INST/tarmolin.ico"
  check "the installer shows the installed icon, every size" same_icon "$WORK/setup.ico" "$INST/tarmolin.ico"
  tree_of >"$WORK/tree1"
  check "installer wrote only its folder, the folders above it and the shortcut" \
    only_installed_paths "$WORK/tree0" "$WORK/tree1" "$INST"
  check "Start-menu shortcut exists" test -f "$LNK"
  check "shortcut points at the installed program" \
    grep -qiF "Programs\\Tarmolin\\tarmolin.exe" <(strings -a "$LNK"; strings -a -el "$LNK")
  check "shortcut's icon is the installed tarmolin.ico" \
    grep -qiF "Programs\\Tarmolin\\tarmolin.ico" <(strings -a "$LNK"; strings -a -el "$LNK")
  check_eq "uninstall entry: DisplayIcon" "$INST_WIN\\tarmolin.ico" "$(reg_get "$UNINST_KEY" DisplayIcon)"
  check_eq "Run value is the quoted installed path" "\"$exe_win\"" "$(reg_get "$RUN_KEY" Tarmolin)"
  check_eq "uninstall entry: DisplayName" "Tarmolin" "$(reg_get "$UNINST_KEY" DisplayName)"
  check_eq "uninstall entry: DisplayVersion" "$VERSION" "$(reg_get "$UNINST_KEY" DisplayVersion)"
  check_eq "uninstall entry: InstallLocation" "$INST_WIN" "$(reg_get "$UNINST_KEY" InstallLocation)"
  check_eq "uninstall entry: UninstallString" "\"$INST_WIN\\uninstall.exe\"" "$(reg_get "$UNINST_KEY" UninstallString)"
  check_eq "uninstall entry: QuietUninstallString" "\"$INST_WIN\\uninstall.exe\" /S" \
    "$(reg_get "$UNINST_KEY" QuietUninstallString)"
  check "a fresh silent install starts nothing" not running "$exe_win"

  # --- the program as the Run value starts it --------------------------------
  local run_cmd run_exe inst_pid
  run_cmd=$(reg_get "$RUN_KEY" Tarmolin)
  run_exe=${run_cmd#\"}; run_exe=${run_exe%\"}
  wine "$run_exe" >/dev/null 2>&1 &
  inst_pid=$!
  check "program started from the Run value docks" wait_for 30 docked_count $((with_zip + 1))
  check "it is the installed program that runs" wait_for 10 running "$exe_win"

  # --- reinstall over the running copy ---------------------------------------
  install /S
  check_eq "reinstall over the running program exits 0" 0 $?
  wait_closed "$inst_pid" 15
  check_eq "reinstall closed the installed copy cleanly (exit 0)" 0 $?
  check "reinstall started the installed program again" wait_for 15 running "$exe_win"
  check "restarted program docks" wait_for 30 docked_count $((with_zip + 1))
  check "the unzipped copy still runs" running "$zipexe_win" "$ZIPDIR/tarmolin.exe"

  # --- silent uninstall as the user runs it (returns at once) ------------------
  wine "$INST_WIN\\uninstall.exe" /S >/dev/null 2>&1
  check_eq "uninstaller starts (exit 0)" 0 $?
  uninstalled() { [ ! -e "$INST" ] && ! key_has "$UNINST_KEY" && [ -z "$(uninstallers)" ]; }
  check "uninstaller finishes within 30 s" wait_for 30 uninstalled
  check "installed program was closed" wait_for 10 not running "$exe_win"
  check "its icon left the tray" wait_for 10 docked_count "$with_zip"
  check "the unzipped copy was not touched" running "$zipexe_win" "$ZIPDIR/tarmolin.exe"
  check "install folder is gone" test ! -e "$INST"
  check "%LOCALAPPDATA%\\Programs, made by the installer, is gone" test ! -e "$programs"
  check "shortcut is gone" test ! -e "$LNK"
  check "Run value is gone" not reg_has "$RUN_KEY" Tarmolin
  check "uninstall entry is gone" not key_has "$UNINST_KEY"
  tree_of >"$WORK/tree2"
  check "drive_c is as before the install" cmp -s "$WORK/tree0" "$WORK/tree2"
  cmp -s "$WORK/tree0" "$WORK/tree2" || diff "$WORK/tree0" "$WORK/tree2" | head -n 20 | sed 's/^/  /'
  registry_of >"$WORK/reg2" || fail "registry export"
  check "no registry line mentions Tarmolin any more" not grep -qi tarmolin "$WORK/reg2"
  check "registry is as before the install" cmp -s "$WORK/reg0" "$WORK/reg2"
  cmp -s "$WORK/reg0" "$WORK/reg2" || diff "$WORK/reg0" "$WORK/reg2" | head -n 20 | sed 's/^/  /'

  wine "$driver" close >/dev/null 2>&1
  check_eq "unzipped copy closes cleanly (exit 0)" 0 "$(wait_closed "$zip_pid" 15; echo $?)"
  check "its icon left the tray" wait_for 10 docked_count "$base"

  # --- the autostart choice and what the uninstaller leaves alone -------------
  # name | installer arguments | state before | Run value after install | after uninstall
  local foreign='"C:\Other\tarmolin.exe"'
  local custom_win='C:\Tarmolin Test\Nested\Tarmolin'
  local name args before want_run want_after dir_win dir t0
  while IFS='|' read -r name args before want_run want_after; do
    dir_win=$INST_WIN
    case $args in */D=*) dir_win=${args#*/D=} ;; esac
    dir=$(unix_of "$dir_win")
    case $before in
      foreign) wine reg add "$RUN_KEY" /v Tarmolin /d "$foreign" /f >/dev/null 2>&1 ;;
      programs) mkdir -p "$programs" ;;
      installed) install /S /AUTOSTART=1 ;;
    esac
    tree_of >"$WORK/tree-before"
    # shellcheck disable=SC2086
    install $args
    check_eq "$name: installer exits 0" 0 $?
    check "$name: files in $dir_win" installed_files "$dir"
    case $want_run in
      ours) check_eq "$name: Run value" "\"$dir_win\\tarmolin.exe\"" "$(reg_get "$RUN_KEY" Tarmolin)" ;;
      none) check "$name: no Run value" not reg_has "$RUN_KEY" Tarmolin ;;
      foreign) check_eq "$name: the other Run value untouched" "$foreign" "$(reg_get "$RUN_KEY" Tarmolin)" ;;
    esac
    check_eq "$name: uninstall entry names the folder" "$dir_win" "$(reg_get "$UNINST_KEY" InstallLocation)"
    uninstall_sync "$dir_win"
    check_eq "$name: uninstaller exits 0" 0 $?
    case $want_after in
      none) check "$name: no Run value after uninstall" not reg_has "$RUN_KEY" Tarmolin ;;
      foreign) check_eq "$name: the other Run value survives the uninstall" "$foreign" \
                 "$(reg_get "$RUN_KEY" Tarmolin)" ;;
    esac
    check "$name: uninstall entry is gone" not key_has "$UNINST_KEY"
    check "$name: shortcut is gone" test ! -e "$LNK"
    tree_of >"$WORK/tree-after"
    if [ "$before" = installed ]; then
      # The snapshot was taken with the first install in place.
      check "$name: install folder is gone" test ! -e "$dir"
    else
      check "$name: drive_c is as before" cmp -s "$WORK/tree-before" "$WORK/tree-after"
      cmp -s "$WORK/tree-before" "$WORK/tree-after" \
        || diff "$WORK/tree-before" "$WORK/tree-after" | head -n 10 | sed 's/^/  /'
    fi
    [ "$before" = foreign ] && wine reg delete "$RUN_KEY" /v Tarmolin /f >/dev/null 2>&1
    [ "$before" = programs ] && { check "$name: the existing Programs folder stays" test -d "$programs"; rmdir "$programs"; }
  done <<EOF
autostart off|/S /AUTOSTART=0||none|none
autostart on|/S /AUTOSTART=1||ours|none
autostart turned off on a reinstall|/S /AUTOSTART=0|installed|none|none
another program's Run value kept|/S /AUTOSTART=0|foreign|foreign|foreign
nested folder of the user's choice|/S /D=$custom_win||ours|none
existing Programs folder|/S||ours|none
EOF

  # --- a Tarmolin that does not close --------------------------------------
  # The uninstaller waits for it, then gives up and leaves everything in
  # place, the hung program included.
  local stub_pid
  if "$cc" -O2 -mwindows -o "$WORK/stubborn.exe" "$HERE/stubborn.c"; then
    install /S
    cp "$WORK/stubborn.exe" "$INST/tarmolin.exe"
    wine "$exe_win" >/dev/null 2>&1 &
    stub_pid=$!
    wait_for 20 running "$exe_win" && wine "$driver" find >/dev/null 2>&1
    tree_of >"$WORK/tree-before"
    uninstall_sync "$INST_WIN"
    check_eq "uninstaller gives up on a Tarmolin that does not close (exit 2)" 2 $?
    check "the hung copy is not killed" running "$exe_win"
    tree_of >"$WORK/tree-after"
    check "the installation stays whole" cmp -s "$WORK/tree-before" "$WORK/tree-after"
    check "the Run value stays" reg_has "$RUN_KEY" Tarmolin
    check "the uninstall entry stays" key_has "$UNINST_KEY"
    wine "$WORK/stubborn.exe" --stop >/dev/null 2>&1
    wait_closed "$stub_pid" 15 >/dev/null
    uninstall_sync "$INST_WIN"
    check_eq "once it is gone, the uninstaller completes (exit 0)" 0 $?
    check "and nothing is left" not key_has "$UNINST_KEY"
  else
    fail "stubborn.c does not build"
  fi

  tree_of >"$WORK/tree-before"
  install /S /AUTOSTART=2
  t0=$?
  check "/AUTOSTART=2 is refused (exit $t0)" test "$t0" -ne 0
  tree_of >"$WORK/tree-after"
  check "/AUTOSTART=2 installs nothing" cmp -s "$WORK/tree-before" "$WORK/tree-after"
  check "/AUTOSTART=2 registers nothing" not key_has "$UNINST_KEY"

  wine_stop
}

for ARCH in $ARCHES; do run_arch "$ARCH"; done
ARCH=all
[ -n "$SKIPPED" ] && echo "skipped:$SKIPPED"
echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ] && [ "$PASSED" -gt 0 ]
