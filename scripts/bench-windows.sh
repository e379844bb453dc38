#!/bin/bash
# Windows benchmarks under Wine (not tests): every figure is printed with
# the baseline it is compared against, both measured in this run.
#
#   scripts/bench-windows.sh [--arch "win32 win64"]     BENCH_RUNS=15 (start-ups)
#
# Per architecture, in a Wine prefix of the bench's own
# (build-ARCH/wine-bench-prefix), on a private Xvfb display with trayer:
#   - the tick and MakeIco alone, CPU time in-process on the real backend
#     (bench/win32/tick_bench.cpp), against writing and reading 766 bytes;
#   - start-up, launch to icon docked in trayer (tests/tools/dockwait.cpp) of
#     the stripped program as shipped,
#     median of BENCH_RUNS, against bench/win32/minimal_tray.c;
#   - memory from the Linux side (/proc/PID/smaps_rollup of the Wine
#     process: Rss, and Private_Clean + Private_Dirty) of the program after
#     start and of the tick bench after start and after 10,000 ticks,
#     against the minimal tray program after start;
#   - size and imported DLLs of the stripped .exe against the minimal one.
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"
ROOT=$TARMOLIN_ROOT
cd "$ROOT"
ARCHES=$WINDOWS_ARCHES
while [ $# -gt 0 ]; do
  case $1 in
    --arch) shift; ARCHES=${1:?} ;;
    *) echo "usage: $0 [--arch \"win32 win64\"]" >&2; exit 2 ;;
  esac
  shift
done
RUNS=${BENCH_RUNS:-15}

WORK=$(mktemp -d)
ANCHOR_FEED=
# Wine ends while its tray and display are there.
cleanup() {
  [ -n "$ANCHOR_FEED" ] && kill "$ANCHOR_FEED" 2>/dev/null
  if [ -n "${WINEPREFIX:-}" ]; then wine_stop || true; fi
  stop_started
  rm -rf "$WORK"
}
trap cleanup EXIT

# A build step's output only when it fails.
quiet() { "$@" >"$WORK/step.log" 2>&1 || { cat "$WORK/step.log" >&2; return 1; }; }
range() { printf '%s\n' "$@" | sort -n | sed -n '1p;$p' | paste -sd- -; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b > 0) printf "%.2f", a/b; else print "n/a" }'; }

mem_of() {  # mem_of UNIX_EXE -> "rss_kib private_kib" of its one process
  local exe=$1 pid
  pid=$(wine_procs_of "$(winepath -w "$exe" 2>/dev/null)" "$exe" | head -n 1)
  [ -n "$pid" ] || { echo "0 0"; return; }
  smaps_kib "$pid"
}

mkdir -p build-bench-tools
if [ ! build-bench-tools/dockwait -nt tests/tools/dockwait.cpp ]; then
  g++ -O2 -o build-bench-tools/dockwait tests/tools/dockwait.cpp -lX11
fi
DOCKWAIT=$ROOT/build-bench-tools/dockwait

start_xvfb "$WORK" || exit 1
start_trayer || { echo "bench-windows: trayer did not start" >&2; exit 1; }

echo "== Windows ($(wine --version), mingw-w64 $(x86_64-w64-mingw32-gcc-posix -dumpversion)), Debian $(cat /etc/debian_version), $(nproc) cores, $(date -u +%F)"

bench_arch() {
  local arch=$1 triple toolchain
  arch_info "$arch"
  triple=$ARCH_TRIPLE toolchain=$ARCH_TOOLCHAIN
  if ! arch_runnable "$arch"; then
    echo "$arch: skipped (wine32:i386 is not installed)"
    return
  fi
  local main=build-$arch bench=build-bench-$arch
  if [ ! -f "$main/build.ninja" ]; then
    quiet cmake -S . -B "$main" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  fi
  quiet cmake --build "$main" --target tarmolin tarmolin_win32 win32_driver
  quiet cmake -S bench/win32 -B "$bench" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DTARMOLIN_BUILD="$ROOT/$main"
  quiet cmake --build "$bench"
  local built=$ROOT/$main/tarmolin.exe
  local driver=$ROOT/$main/tests/win32/win32_driver.exe tick=$ROOT/$bench/tick_bench.exe
  # Both programs run stripped, as the packages ship tarmolin.exe: Wine
  # keeps an image's debug sections in memory, megabytes that no user's
  # copy has.
  local tarmolin=$WORK/$arch/tarmolin.exe minimal=$WORK/$arch/minimal_tray.exe
  mkdir -p "$WORK/$arch"
  "$triple-strip" -o "$tarmolin" "$built"
  "$triple-strip" -o "$minimal" "$ROOT/$bench/minimal_tray.exe"
  cp "$ROOT/$main/h.dat" "$WORK/$arch/"

  tarmolin_wine_setup "$arch" "$ROOT/$main/wine-bench-prefix"
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
  wine_stop || true
  # Something that keeps Wine's desktop and tray up between the runs, as
  # Explorer is always there on Windows: a console waiting for a line that
  # comes when its feed (a sleep, the only writer) is stopped.
  rm -f "$WORK/anchor"
  mkfifo "$WORK/anchor"
  sleep 86400 >"$WORK/anchor" &
  ANCHOR_FEED=$!
  wine cmd /c "set /p x=" <"$WORK/anchor" >/dev/null 2>&1 &
  local anchor=$!

  # --- the tick, in-process ----------------------------------------------------
  local line tick_start="0 0" tick_end="0 0"
  coproc TICK { wine "$tick" --hold 2>&1; }
  local tick_pid=$TICK_PID
  while IFS= read -r -t 600 line <&"${TICK[0]}"; do
    line=${line%$'\r'}
    case $line in
      "HOLD start") tick_start=$(mem_of "$tick"); echo >&"${TICK[1]}" ;;
      "HOLD end") tick_end=$(mem_of "$tick"); echo >&"${TICK[1]}"; break ;;
      *) echo "$line" ;;
    esac
  done
  if wait_for 30 not alive "$tick_pid"; then
    wait "$tick_pid" 2>/dev/null || true
  else
    echo "$arch: tick_bench did not end"
  fi

  # --- start-up and memory after start ------------------------------------------
  local base i prog pid ms name
  base=$(panel_children)
  declare -A times=() memory=()
  for i in $(seq 0 "$RUNS"); do
    for name in tarmolin minimal; do
      [ "$name" = tarmolin ] && prog=$tarmolin || prog=$minimal
      if ! read -r pid ms < <("$DOCKWAIT" wine "$prog"); then
        echo "$arch: $name did not dock"
        continue
      fi
      # Run 0 warms the caches and is not counted.
      [ "$i" -gt 0 ] && times[$name]+="$ms "
      sleep 1
      [ "$i" -eq "$RUNS" ] && memory[$name]=$(mem_of "$prog")
      if [ "$name" = tarmolin ]; then
        wine "$driver" close >/dev/null 2>&1 || echo "$arch: driver close failed"
      else
        wine "$minimal" --close >/dev/null 2>&1 || echo "$arch: minimal_tray --close failed"
      fi
      wait_for 10 docked_count "$base" || echo "$arch: $name's icon stayed in the tray"
    done
  done
  local t_ms m_ms
  t_ms=$(printf '%s\n' ${times[tarmolin]} | median)
  m_ms=$(printf '%s\n' ${times[minimal]} | median)
  echo "$arch start-up to docked: $t_ms ms, minimal Win32 tray program $m_ms ms -> $(ratio "$t_ms" "$m_ms")x (target <= 1.5x), median of $RUNS (ranges $(range ${times[tarmolin]}) and $(range ${times[minimal]}) ms)"

  local t_rss t_priv m_rss m_priv s_rss s_priv e_rss e_priv
  read -r t_rss t_priv <<<"${memory[tarmolin]}"
  read -r m_rss m_priv <<<"${memory[minimal]}"
  read -r s_rss s_priv <<<"$tick_start"
  read -r e_rss e_priv <<<"$tick_end"
  echo "$arch memory after start (Linux smaps_rollup of the Wine process): tarmolin.exe resident $t_rss KiB, private $t_priv KiB; minimal $m_rss KiB, $m_priv KiB -> $(ratio "$t_rss" "$m_rss")x, $(ratio "$t_priv" "$m_priv")x (target <= 1.2x)"
  echo "$arch tick bench (same measure): after start resident $s_rss KiB, private $s_priv KiB; after 10000 ticks $e_rss KiB, $e_priv KiB -> $(ratio "$e_rss" "$m_rss")x, $(ratio "$e_priv" "$m_priv")x the minimal program"

  kill "$ANCHOR_FEED" 2>/dev/null
  ANCHOR_FEED=
  wait_for 10 not alive "$anchor" || echo "$arch: the anchor did not end"
  wine_stop || true

  # --- size and imports ------------------------------------------------------------
  local t_size m_size
  t_size=$(stat -c %s "$tarmolin")
  m_size=$(stat -c %s "$minimal")
  imports() { "$triple-objdump" -p "$1" | sed -n 's/.*DLL Name: //p' | sort -f | tr '\n' ' ' | sed 's/ $//'; }
  echo "$arch size (stripped): tarmolin.exe $t_size bytes ($(stat -c %s "$built") as built, with debug information), minimal_tray.exe $m_size bytes -> $(ratio "$t_size" "$m_size")x"
  echo "$arch imports: tarmolin.exe: $(imports "$tarmolin"); minimal_tray.exe: $(imports "$minimal")"
}

for a in $ARCHES; do bench_arch "$a"; done
