#!/bin/bash
# Long run of the real program in a real tray, on the xcb platform plugin in
# Xvfb, its clock sped up 600 times by libfaketime so that a tick comes
# every 100 ms. Every tick writes and deletes the icon file, so a watch on
# the runtime folder counts the ticks that really happened. After a
# warm-up, anonymous memory (RssAnon) and the descriptors held between
# ticks must stay flat.
#
#   soak.sh APP XPROBE DIRWATCH [TRAY [SECONDS [WARMUP_TICKS [TOLERANCE_KIB [HEAPSTAT]]]]]
#
# HEAPSTAT (the sanitizer build): a library preloaded into the program that
# reports the live heap as AddressSanitizer's allocator counts it; that,
# not RssAnon, is what must stay flat then.
#
# TRAY is xembed (trayer docks the icon) or sni (a StatusNotifierWatcher on
# a private bus, and sni_fetch.py fetching the item's pictures on every
# change, as a host does; the script also reads the icon every sample). SOAK_CSV=FILE keeps the samples (seconds, ticks,
# RssAnon KiB, VmRSS KiB, descriptors).
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sni_lib.sh"
if [[ ${4:-xembed} == sni ]]; then sni_own_bus "$@"; fi
e2e_init "$@"
TRAY=${E2E_ARGS[0]:-xembed}
SECONDS_TO_RUN=${E2E_ARGS[1]:-150}
WARMUP=${E2E_ARGS[2]:-300}
# The fault this guards against grew 0.24 to 0.47 KiB a tick, 360 to 700
# KiB over the 1,500 ticks the short run measures after its warm-up.
# glibc's heap moves by a page or two of 4 KiB now and then, and Qt's font
# and pixmap caches settle within the warm-up, so a flat program stays
# well inside 128 KiB.
TOLERANCE=${E2E_ARGS[3]:-128}
HEAPSTAT=${E2E_ARGS[4]:-}
MIN_TICKS=$((SECONDS_TO_RUN * 10 / 2))

need_faketime
PRELOAD=$FAKETIME_LIB
MEMORY=RssAnon
if [[ -n $HEAPSTAT ]]; then
  PRELOAD=$FAKETIME_LIB:$HEAPSTAT
  MEMORY="the live heap"
fi

start_x
start_dirwatch "$WORK/run" run
case $TRAY in
  xembed)
    start_tray
    start_app "LD_PRELOAD=$PRELOAD" "FAKETIME=+0 x600" "TARMOLIN_HEAPSTAT=$WORK/heap"
    await "the icon to dock in trayer's panel" "$E2E_WAIT" is_docked
    await "the first count to be drawn in the icon" "$E2E_WAIT" icon_shows_green
    icon_now() { icon_stats; }
    icon_gone() { is_undocked; }
    ;;
  sni)
    start_sni_host
    start_app "LD_PRELOAD=$PRELOAD" "FAKETIME=+0 x600" "TARMOLIN_HEAPSTAT=$WORK/heap" \
      "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
    find_item
    /usr/bin/python3 "$(dirname "$0")/sni_fetch.py" "$ITEM" "$WORK/fetched" >"$WORK/fetch.log" 2>&1 &
    STARTED_PIDS+=($!)
    icon_now() { item_icon "$WORK/item.ppm"; }
    icon_gone() { no_item; }
    ;;
  *) fail "unknown tray: $TRAY" ;;
esac

ticks() { grep -c '^DELETE .*\.ico$' "$WORK/run.events" || true; }
status_kib() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$APP_PID/status"; }
fds_now() { find "/proc/$APP_PID/fd" -mindepth 1 -maxdepth 1 | grep -c . || true; }
# A tick holds a file or two open for a moment: the least of a few looks
# is the number held between ticks.
fds() {
  local least=1000000 i n
  for i in 1 2 3 4 5; do
    n=$(fds_now)
    ((n < least)) && least=$n
    sleep 0.03
  done
  echo "$least"
}
# The memory that must stay flat, in KiB: RssAnon, or the live heap.
memory_kib() {
  if [[ -n $HEAPSTAT ]]; then echo $(($(cat "$WORK/heap") / 1024)); else status_kib RssAnon; fi
}
sample() {  # prints: seconds ticks memory rss fds
  printf '%d %d %d %d %d\n' "$SECONDS" "$(ticks)" "$(memory_kib)" \
    "$(status_kib VmRSS)" "$(fds)"
}

await "the $WARMUP warm-up ticks" "$((WARMUP / 5 + 30))" eval '(($(ticks) >= WARMUP))'
[[ -z $HEAPSTAT ]] || await "the heap figure" "$E2E_WAIT" test -s "$WORK/heap"
start=$SECONDS
read -r _ base_ticks base_anon base_rss base_fds < <(sample)
note "after warm-up: $base_ticks ticks, $MEMORY $base_anon KiB, VmRSS $base_rss KiB, $base_fds descriptors"
csv=${SOAK_CSV:-$WORK/soak.csv}
echo "seconds ticks memory_kib rss_kib fds" >"$csv"
sample >>"$csv"
max_fds=$base_fds
while ((SECONDS - start < SECONDS_TO_RUN)); do
  sleep 5
  app_running || fail "the program ended during the run"
  icon_now || fail "no icon in the tray after $(ticks) ticks"
  line=$(sample)
  echo "$line" >>"$csv"
  read -r _ _ _ _ f <<<"$line"
  ((f > max_fds)) && max_fds=$f
done
read -r _ end_ticks end_anon end_rss end_fds < <(sample)
n=$((end_ticks - base_ticks))
note "after $end_ticks ticks: $MEMORY $end_anon KiB, VmRSS $end_rss KiB, $end_fds descriptors (most $max_fds)"
note "over $n measured ticks: $MEMORY $((end_anon - base_anon)) KiB, VmRSS $((end_rss - base_rss)) KiB"

check "the ticks really ran ($n after the warm-up, at least $MIN_TICKS)" test "$n" -ge "$MIN_TICKS"
check "the tray still has the icon" icon_now
check "$MEMORY is flat: grew $((end_anon - base_anon)) KiB over $n ticks (at most $TOLERANCE)" \
  test "$((end_anon - base_anon))" -le "$TOLERANCE"
check "descriptors are flat: $base_fds after the warm-up, $end_fds at the end, at most $max_fds" \
  test "$end_fds" -le "$base_fds" -a "$max_fds" -le "$base_fds"
if [[ $TRAY == sni ]]; then
  fetched=$(cat "$WORK/fetched" 2>/dev/null || true)
  note "pictures fetched on changes: ${fetched:-0}"
  check "the pictures were fetched on the changes" test "${fetched:-0}" -ge "$MIN_TICKS"
fi
check "no fault was reported" eval '! grep -q "^tarmolin:" "$WORK/app.log"'

check "the close request is sent" "$XPROBE" close T
app_ends "the icon to leave the tray" icon_gone
check "no icon file is left" test -z "$(find "$WORK/run" -name '*.ico')"
note "PASS soak ($TRAY): $n ticks, $MEMORY $base_anon -> $end_anon KiB, descriptors $base_fds -> $end_fds"
