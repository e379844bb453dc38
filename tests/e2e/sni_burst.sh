#!/bin/bash
# A burst of oversized calls to the item's menu (sni_burst.py: 64 in
# flight, 100,000 ids, 20,000 property names) is refused or answered small,
# and the program's anonymous memory is back within 1 MB of its level
# before, 10 s after the burst.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sni_lib.sh"
sni_own_bus "$@"
e2e_init "$@"
PY=/usr/bin/python3
[[ -x $PY ]] && "$PY" -c 'import gi' 2>/dev/null || {
  echo "SKIP: no python3-gi" >&2
  exit 77
}

start_x
start_sni_host
start_app "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
find_item
rss_anon() { awk '/^RssAnon:/ {print $2}' "/proc/$APP_PID/status"; }
# The level before: after the start has settled (the item answered a host).
check "the item answers" grep -q "'tarmolin'" <(item_get Id)
sleep 2
before=$(rss_anon)
"$PY" "$(dirname "$0")/sni_burst.py" "$ITEM" >"$WORK/burst.log" 2>&1 || fail "the burst: $(cat "$WORK/burst.log")"
peak=$(rss_anon)
sleep 10
after=$(rss_anon)
note "RssAnon before ${before} kB, after the burst ${peak} kB, 10 s later ${after} kB"
check "the program still answers" grep -q "'tarmolin'" <(item_get Id)
# AddressSanitizer's allocator holds freed memory in quarantine and keeps
# it: there the burst is only checked to be answered, with no report.
if [[ -z ${ASAN_OPTIONS:-} ]]; then
  check "RssAnon within 1 MB of its level before (${before} -> ${after} kB)" test $((after - before)) -le 1024
fi
check "the close request is sent" "$XPROBE" close T
app_ends "the program to end" not app_running
note "PASS burst"
