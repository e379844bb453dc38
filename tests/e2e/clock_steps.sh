#!/bin/bash
# The wall clock stepped between two clicks on a StatusNotifierItem (whose
# host reports whole clicks, paired by the program): set back, a single
# click stays a single click; set forward, a real double-click still opens
# the About window. libfaketime moves the program's wall clock, read anew
# from a file at every call; the monotonic clock runs on, as the kernel's
# does when the time is set.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sni_lib.sh"
sni_own_bus "$@"
e2e_init "$@"
need_faketime

start_x
start_sni_host
start_app_on_clock "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" FAKETIME_DONT_FAKE_MONOTONIC=1
find_item
await "the item to show the first count" "$E2E_WAIT" eval 'item_icon "$WORK/icon.ppm"'

# Back by an hour between two clicks 0.8 s apart (the double-click time is
# Qt's 400 ms here).
item_call Activate 0 0
sleep 0.8
step_clock "-1h"
item_call Activate 0 0
check "a single click after the clock went back opens nothing" stays_false 2 something_open
sleep 0.8
# Forward by an hour between the two clicks of a double-click.
item_call Activate 0 0
step_clock "+1h"
item_call Activate 0 0
await "a double-click across a step forward to open the About window" "$E2E_WAIT" about_open
check "one About window" test "$(about_count)" -eq 1
kill -TERM "$APP_PID"
app_ends "the item to leave the watcher" no_item
note "PASS clock steps"
