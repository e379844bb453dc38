#!/bin/bash
# Benchmarks (not tests): every figure is printed with the baseline it is
# compared against, both measured in this run.
#   scripts/bench.sh            Linux figures, then Windows ones if built
#   BENCH_IDLE_SECONDS=300 ...  a longer idle measurement
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$TARMOLIN_ROOT"
cmake -S . -B build -G Ninja >/dev/null
cmake --build build >/dev/null
B=build/bench
RUNS=${BENCH_RUNS:-15}
IDLE=${BENCH_IDLE_SECONDS:-130}

echo "== Linux (Qt $(dpkg-query -W -f='${Version}' libqt6core6 2>/dev/null)), $(nproc) cores, $(date -u +%F)"
"$B/tick_bench"

work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
cleanup() { stop_started; rm -rf "$work"; }
trap cleanup EXIT
start_xvfb "$work"
start_trayer

# Private KiB of the text stack's mappings (HarfBuzz, FreeType, fontconfig):
# Qt Gui links them, so they are mapped in any Qt program; pages of their
# own show only once text is laid out.
text_stack_kib() {
  awk '/^[0-9a-f]+-[0-9a-f]+ /{lib = ($6 ~ /libharfbuzz|libfreetype|libfontconfig/)}
       lib && /^Private_(Clean|Dirty):/{s += $2} END{print s + 0}' /proc/"$1"/smaps
}

measure() {  # name program -> median start-up ms, memory after start
  local name=$1 prog=$2 times=() pid ms
  for _ in $(seq "$RUNS"); do
    read -r pid ms < <(build/tests/tools/dockwait "$prog")
    times+=("$ms")
    sleep 0.3
    text_stack_kib "$pid" > "$work/$name.text"
    read -r rss priv < <(smaps_kib "$pid")
    kill -TERM "$pid"; wait "$pid" 2>/dev/null || true
    sleep 0.3
  done
  printf '%s\n' "${times[@]}" | median > "$work/$name.ms"
  echo "$rss $priv" > "$work/$name.mem"
}
measure tarmolin build/tarmolin
measure minimal "$B/minimal_tray"
read -r t_rss t_priv < "$work/tarmolin.mem"
read -r m_rss m_priv < "$work/minimal.mem"
t_ms=$(cat "$work/tarmolin.ms"); m_ms=$(cat "$work/minimal.ms")
awk -v a="$t_ms" -v b="$m_ms" 'BEGIN{printf "start-up to docked: %.1f ms, minimal Qt tray program %.1f ms -> %.2fx (target <= 1.5x), median of '"$RUNS"'\n", a, b, a/b}'
awk -v a="$t_rss" -v b="$m_rss" -v c="$t_priv" -v d="$m_priv" 'BEGIN{printf "memory after start: resident %d KiB vs %d KiB -> %.2fx; private %d KiB vs %d KiB -> %.2fx (target <= 1.05x)\n", a, b, a/b, c, d, c/d}'
echo "text stack (HarfBuzz, FreeType, fontconfig) private after start: $(cat "$work/tarmolin.text") KiB vs $(cat "$work/minimal.text") KiB"

# Idle: context switches of every thread of the docked program, sampled
# every half second; a sample that changed is one wake-up episode.
read -r pid _ < <(build/tests/tools/dockwait build/tarmolin)
sleep 2
switches() { cat /proc/"$1"/task/*/status | awk '/ctxt_switches/{s+=$2} END{print s}'; }
s0=$(switches "$pid"); prev=$s0; episodes=0
for _ in $(seq $((IDLE * 2))); do
  sleep 0.5
  now=$(switches "$pid")
  [ "$now" != "$prev" ] && episodes=$((episodes + 1))
  prev=$now
done
kill -TERM "$pid"; wait "$pid" 2>/dev/null || true
awk -v n=$((prev - s0)) -v e="$episodes" -v t="$IDLE" 'BEGIN{printf "idle: %d context switches in %d wake-up episodes over %d s = %.2f episodes per minute; floor: 1 timer event per 59.99 s = 1.00 per minute\n", n, e, t, e*60/t}'

if [ -x scripts/bench-windows.sh ]; then
  bash scripts/bench-windows.sh
fi
