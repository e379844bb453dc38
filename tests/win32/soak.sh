#!/bin/bash
# The real tarmolin.exe over a long run under Wine, docked in a real tray
# (trayer on a private Xvfb display), its timer shortened to 10 ms through
# TARMOLIN_TEST_TICK_MS. After a warm-up, what it holds must stay flat.
#
#   soak.sh ARCH PREFIX TARMOLIN_EXE DRIVER_EXE [TICKS]
#
# TICKS (default: TARMOLIN_SOAK_TICKS, else 2000) is counted from the icon
# files the program writes, one a tick (driver.exe "ticks"); ticks the
# count misses only make the run longer. Measured from outside, because
# that is what Wine can report for another process: the Unix process's
# anonymous memory and open files, the wineserver's anonymous memory (where
# Wine keeps handles, windows and other server objects), the program's
# top-level windows and working set. GDI and USER object counts, the
# handle count and private bytes of another process are not reported under
# Wine (GetGuiResources, GetProcessHandleCount and PrivateUsage give 0);
# the in-process soak (win32_soak_tests) counts those objects directly.
set -u

ARCH=$1 PREFIX=$2 EXE=$3 DRIVER=$4
TICKS=${5:-${TARMOLIN_SOAK_TICKS:-2000}}
WARM=$((TICKS / 5))
[ "$WARM" -ge 200 ] || WARM=200
CHUNK=$(( (TICKS - WARM) / 10 ))
[ "$CHUNK" -ge 100 ] || CHUNK=100
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../scripts/wine-env.sh"
tarmolin_wine_setup "$ARCH" "$PREFIX" || exit 1

WORK=$(mktemp -d)
OUT=$WORK/out
at_exit 'rm -rf "$WORK"'
# Wine ends first, while its tray and display are there.
at_exit stop_started
at_exit wine_stop
# The driver's status, and its output without the carriage returns.
drive() {
  local rc
  "$TARMOLIN_WINE" "$DRIVER" "$@" >"$OUT"
  rc=$?
  tr -d '\r' <"$OUT"
  return $rc
}

start_xvfb "$WORK" || fail "Xvfb did not start"
wine_stop
start_trayer || fail "trayer did not start"
BEFORE=$(panel_children); BEFORE=${BEFORE:-0}

MARK="TARMOLIN_SOAK_RUN=$$"
env "$MARK" TARMOLIN_TEST_TICK_MS=10 "$TARMOLIN_WINE" "$EXE" &
APP_PID=$!
docked() { [ "$(panel_children)" -gt "$BEFORE" ]; }
wait_for 30 docked || fail "the icon did not dock"
drive find >/dev/null || fail "driver find"
WIN_PID=$(drive pid) || fail "driver pid"

# The Unix processes of this run: the program and the prefix's wineserver.
unix_pid() {  # unix_pid PATTERN: the process of this run whose command matches
  for d in /proc/[0-9]*; do
    tr '\0' '\n' 2>/dev/null <"$d/environ" | grep -qx "$MARK" || continue
    tr '\0' ' ' 2>/dev/null <"$d/cmdline" | grep -q "$1" && { echo "${d#/proc/}"; return; }
  done
}
APP_UNIX=$(unix_pid "$(basename "$EXE")")
SERVER_UNIX=$(unix_pid 'wineserver')
[ -n "$APP_UNIX" ] && [ -n "$SERVER_UNIX" ] || fail "cannot find the program's Unix processes"
anon() { awk '/^RssAnon:/ {print $2}' "/proc/$1/status"; }
fds() { ls "/proc/$1/fd" | wc -l; }
field() { echo "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }

DONE=0
sample() {
  S_STATS=$(drive stats) || fail "driver stats"
  S_ANON=$(anon "$APP_UNIX") S_FDS=$(fds "$APP_UNIX") S_SERVER=$(anon "$SERVER_UNIX")
  S_WINDOWS=$(field "$S_STATS" windows) S_WS=$(field "$S_STATS" working_set_kib)
  [ -n "$S_ANON" ] && [ -n "$S_SERVER" ] && [ -n "$S_WINDOWS" ] ||
    fail "the program or its wineserver is gone after $DONE ticks"
  echo "soak: after $DONE ticks: anonymous $S_ANON KiB, working set $S_WS KiB," \
    "open files $S_FDS, windows $S_WINDOWS, wineserver anonymous $S_SERVER KiB" \
    "(GDI $(field "$S_STATS" gdi), USER $(field "$S_STATS" user) as reported)"
}
run_ticks() {
  drive ticks 1 "$1" >/dev/null || fail "the program stopped ticking after $DONE ticks"
  DONE=$((DONE + $1))
}

STARTED=$(date +%s)
run_ticks "$WARM"
sample
W_ANON=$S_ANON W_FDS=$S_FDS W_SERVER=$S_SERVER W_WINDOWS=$S_WINDOWS
while [ "$DONE" -lt "$TICKS" ]; do
  run_ticks "$CHUNK"
  sample
done
echo "soak: $DONE ticks in $(( $(date +%s) - STARTED )) s"

# Flat: a leak of a few hundred bytes a tick shows as megabytes here.
[ $((S_ANON - W_ANON)) -le 1024 ] ||
  fail "anonymous memory grew from $W_ANON to $S_ANON KiB"
[ $((S_SERVER - W_SERVER)) -le 512 ] ||
  fail "the wineserver's memory grew from $W_SERVER to $S_SERVER KiB (handles or windows kept?)"
# One more while a tick has its icon file open.
[ "$S_FDS" -le $((W_FDS + 1)) ] || fail "open files grew from $W_FDS to $S_FDS"
[ "$S_WINDOWS" -eq "$W_WINDOWS" ] || fail "windows went from $W_WINDOWS to $S_WINDOWS"

drive close || fail "driver close"
wait "$APP_PID"
RC=$?
[ "$RC" -eq 0 ] || fail "tarmolin.exe exited with $RC"
TEMP_UNIX=$(winepath -u "$("$TARMOLIN_WINE" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')" 2>/dev/null)
[ -n "$TEMP_UNIX" ] && [ ! -e "$TEMP_UNIX/trm-$WIN_PID.ico" ] ||
  fail "trm-$WIN_PID.ico left behind in $TEMP_UNIX"
echo "soak: PASS ($ARCH)"
