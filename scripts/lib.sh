# Helpers shared by the scripts under scripts/ and the test scripts
# (bash). Sourced; it sets no shell options, the caller chooses them:
#   . "$(dirname "$0")/lib.sh"              from scripts/
#   . "$(dirname "$0")/../../scripts/lib.sh"  from tests/*/
#
#   TARMOLIN_ROOT              the checkout
#   project_version            the version in CMakeLists.txt's project()
#   fail MESSAGE               a test's failure: says why, exits 1
#   at_exit COMMAND            queued for the script's end, newest first
#   wait_for SECONDS CMD...    the one bounded wait
#   not CMD..., alive PID
#   STARTED_PIDS, stop_pid PID, forget_pid PID, stop_started
#                              background processes to end, newest first
#   start_xvfb DIR [ARGS...]   a private X server; sets DISPLAY
#   start_trayer [LOG]         trayer as the XEmbed tray; sets PANEL
#   panel_children, docked_count N, docked_icon
#   arch_info NAME, arch_runnable NAME   the Windows architectures
#   median, smaps_kib PID      the benchmarks' measures
#   minute_form N              the Polish word for N minutes, for checks

TARMOLIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The one place the version is written is CMakeLists.txt's project().
project_version() {
  sed -n 's/^project(tarmolin VERSION \([0-9.]*\).*/\1/p' "$TARMOLIN_ROOT/CMakeLists.txt"
}

# fail MESSAGE: a test script's failure, named after the script; ends it
# with status 1 (the exit runs what at_exit queued).
fail() {
  trap - ERR
  printf 'FAIL: %s: %s\n' "$(basename "$0" .sh)" "$*" >&2
  exit 1
}
# at_exit COMMAND: run when the script ends, however it ends; the commands
# run newest first, so what was started last is undone first (a program
# before its tray, the tray before the X server).
AT_EXIT=()
at_exit() {
  AT_EXIT+=("$*")
  trap run_at_exit EXIT
}
run_at_exit() {
  local i
  for ((i = ${#AT_EXIT[@]} - 1; i >= 0; i--)); do eval "${AT_EXIT[i]}" || true; done
}

# wait_for SECONDS COMMAND...: runs the command every 0.1 s until it
# succeeds (status 0) or SECONDS have passed (status 1). Waiting is never a
# check on its own: callers say what a timeout means.
wait_for() {
  local tries=$(($1 * 10))
  shift
  while ((tries-- > 0)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
not() { ! "$@"; }
# alive PID: the process runs (a child that has ended stays a zombie until
# it is waited for, and that is not running).
alive() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
  [[ -n $state && $state != Z && $state != X ]]
}

# Background processes the script started and must end: add with
# STARTED_PIDS+=($!); stop_started ends them newest first, each gone before
# the next (a program before its tray, the tray before the X server).
STARTED_PIDS=()
# forget_pid PID: a process that has been waited for; its number may be
# someone else's from now on, so it must not be signalled again.
forget_pid() {
  local i
  for i in "${!STARTED_PIDS[@]}"; do
    [[ ${STARTED_PIDS[i]} == "$1" ]] && unset 'STARTED_PIDS[i]'
  done
  STARTED_PIDS=("${STARTED_PIDS[@]}")
}
# stop_pid PID: SIGTERM, up to 3 s to end, then SIGKILL; waited for.
stop_pid() {
  kill "$1" 2>/dev/null || true
  wait_for 3 not alive "$1" || kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  forget_pid "$1"
}
stop_started() {
  while ((${#STARTED_PIDS[@]})); do
    stop_pid "${STARTED_PIDS[-1]}"
  done
}

# start_xvfb DIR [XVFB ARGS...]: a private 1024x768 X server, its number in
# DIR/display and its output in DIR/xvfb.log; sets DISPLAY.
# The number is random, far from the usual :0 and :99, so that servers
# others start by number do not clash with this one; Xvfb refuses a number
# in use (its lock file), and then another is tried. -displayfd says when
# the server is ready.
start_xvfb() {
  local dir=$1 pid
  shift
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    : >"$dir/display"
    Xvfb ":$((200 + RANDOM % 700))" -displayfd 3 -screen 0 1024x768x24 \
      -nolisten tcp -noreset "$@" 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    pid=$!
    wait_for 15 eval '[[ -s $dir/display ]] || not alive "$pid"' || true
    [[ -s $dir/display ]] && break
    wait "$pid" 2>/dev/null || true
  done
  if [[ ! -s $dir/display ]]; then
    echo "no free display for Xvfb: $(cat "$dir/xvfb.log")" >&2
    return 1
  fi
  STARTED_PIDS+=("$pid")
  DISPLAY=":$(head -n1 "$dir/display")"
  export DISPLAY
  wait_for 15 eval 'xwininfo -root >/dev/null 2>&1' ||
    { echo "the display $DISPLAY does not answer" >&2; return 1; }
}

# trayer, the XEmbed tray: a 200-pixel panel at the top right of the screen.
panel_window() {
  xwininfo -root -children 2>/dev/null | awk '/"panel": \("panel" "trayer"\)/ {print $1; exit}'
}
# start_trayer [LOG]: trayer on $DISPLAY, ready when its panel is there;
# sets TRAYER_PID and PANEL. Fails when no panel appears within 15 s.
# TRAYER_HEIGHT sets the panel's height (40; 24 gives icons 22 px square).
start_trayer() {
  trayer --edge top --align right --widthtype pixel --width 200 --height "${TRAYER_HEIGHT:-40}" \
    --SetDockType false --SetPartialStrut false >"${1:-/dev/null}" 2>&1 &
  TRAYER_PID=$!
  STARTED_PIDS+=("$TRAYER_PID")
  wait_for 15 eval '[[ -n $(panel_window) ]]' || { echo "trayer's panel did not appear" >&2; return 1; }
  PANEL=$(panel_window)
}
# Each docked icon is one more child of trayer's panel.
panel_children() {
  xwininfo -tree -id "$PANEL" 2>/dev/null | awk '
    /^ +no children/ {print 0; exit}
    /^ +[0-9]+ child(ren)?:$/ {print $1; exit}'
}
docked_count() { [[ $(panel_children) -eq $1 ]]; }
# The Linux program's docked icon: the XEmbed window named "tarmolin"
# somewhere below the panel (trayer wraps each icon in a socket window).
docked_icon() {
  [[ -n ${PANEL:-} ]] || return 0
  xwininfo -id "$PANEL" -tree 2>/dev/null |
    awk '/"tarmolin": \("tarmolin" "tarmolin"\)/ {print $1; exit}'
}

# The Windows architectures, built with mingw-w64 and run under Wine.
# shellcheck disable=SC2034 # read by the scripts that source this file
WINDOWS_ARCHES="win32 win64"
# arch_info NAME: sets ARCH_TOOLCHAIN (CMake toolchain file), ARCH_TRIPLE,
# ARCH_OBJDUMP, ARCH_MACHINE (objdump's name of the .exe format) and
# ARCH_WINEARCH; fails for another name.
# shellcheck disable=SC2034 # read by the scripts that source this file
arch_info() {
  case $1 in
    win32) ARCH_TRIPLE=i686-w64-mingw32 ARCH_MACHINE=pei-i386
           ARCH_TOOLCHAIN=$TARMOLIN_ROOT/cmake/toolchain-mingw-i686.cmake ;;
    win64) ARCH_TRIPLE=x86_64-w64-mingw32 ARCH_MACHINE=pei-x86-64
           ARCH_TOOLCHAIN=$TARMOLIN_ROOT/cmake/toolchain-mingw-x86_64.cmake ;;
    *) echo "no Windows architecture '$1' (win32 or win64)" >&2; return 2 ;;
  esac
  ARCH_OBJDUMP=$ARCH_TRIPLE-objdump
  ARCH_WINEARCH=$1
}
# arch_runnable NAME: Wine here runs the architecture's programs (32-bit
# ones need wine32:i386).
arch_runnable() {
  [[ $1 != win32 ]] || dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'ok installed'
}

# median: of the numbers on stdin, one a line.
median() { sort -n | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }
# smaps_kib PID: "resident private" KiB of a process (Rss, and
# Private_Clean + Private_Dirty).
smaps_kib() {
  awk '/^Rss:/{r=$2} /^Private_(Clean|Dirty):/{p+=$2} END{print r+0, p+0}' "/proc/$1/smaps_rollup"
}

# minute_form N: the form of "minute" the tooltip must give N (N > 0):
# "minuta" for 1 alone; "minuty" when the last digit is 2 to 4 but the
# last two are not 12 to 14; "minut" otherwise.
minute_form() {
  local n=$1
  if ((n == 1)); then echo minuta
  elif ((n % 10 >= 2 && n % 10 <= 4 && !(n % 100 >= 12 && n % 100 <= 14))); then echo minuty
  else echo minut; fi
}
