#!/bin/bash
# Hostile calls to the StatusNotifierItem and its DBusMenu from another
# process of the same user (sni_hostile.py holds the table: wrong
# signatures, missing and extra arguments, unknown ids, huge arrays, a
# flood). Each gets an error or a sound reply; through all of it the
# program keeps answering and ticking, a flood of clicks on "O programie"
# opens one About window, and "Zamknij program" still ends it with status 0.
# Its clock runs 600 times fast (libfaketime): a tick every 100 ms, counted
# by the icon file's deletions in the runtime folder.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sni_lib.sh"
sni_own_bus "$@"
e2e_init "$@"
PY=/usr/bin/python3
[[ -x $PY ]] && "$PY" -c 'import gi' 2>/dev/null || {
  echo "SKIP: no python3-gi" >&2
  exit 77
}
need_faketime

start_x
start_sni_host
start_dirwatch "$WORK/run" run
start_app "LD_PRELOAD=$FAKETIME_LIB" "FAKETIME=+0 x600" \
  "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
find_item
note "item $ITEM"

ticks() { grep -c '^DELETE .*\.ico$' "$WORK/run.events" || true; }
ticked_since() { (($(ticks) >= $1 + 5)); }
await "the first ticks" "$E2E_WAIT" ticked_since 0

before=$(ticks)
"$PY" "$(dirname "$0")/sni_hostile.py" "$ITEM" >"$WORK/hostile.log" 2>&1 || {
  grep -v '^ok' "$WORK/hostile.log" >&2 || true
  fail "the table of hostile calls"
}
sed "s/^/# /" "$WORK/hostile.log" >&2
check "the program is still running" app_running
await "ticks after the hostile calls" "$E2E_WAIT" ticked_since "$before"
check "no window opened from the calls" nothing_open

# Clicks on "O programie": 50,000 in one EventGroup, then 300 Event calls.
"$PY" - "$ITEM" <<'PYEOF'
import sys
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
click = (1, "clicked", GLib.Variant("i", 0), 0)
def call(method, sig, *args):
    return bus.call_sync(sys.argv[1], "/MenuBar", "com.canonical.dbusmenu", method,
                         GLib.Variant(sig, args), None, 0, 60000, None)
call("EventGroup", "(a(isvu))", [click] * 50000)
for _ in range(300):
    call("Event", "(isvu)", *click)
PYEOF
await "the clicks to open the About window" "$E2E_WAIT" about_open
check "exactly one About window" stays_false 2 eval '[[ $(about_count) -ne 1 ]]'
key_to "$(about_windows)" Escape
await "Esc to close the About window" "$E2E_WAIT" about_closed

bus --dest "$ITEM" --object-path /MenuBar --method com.canonical.dbusmenu.Event \
  2 clicked '<0>' 0 >/dev/null
app_ends "the item to leave the watcher" no_item
note "PASS hostile calls"
