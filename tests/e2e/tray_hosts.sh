#!/bin/bash
# What the desktop's own bus can do to the icon, with trayer on screen and
# a bus daemon of the test's own (e2e_slow_watcher as the
# StatusNotifierWatcher: each call held 5 s or more):
# 1. a watcher that holds its name but never answers: the icon docks in
#    trayer while the program's question is still unanswered, and Qt never
#    asks the watcher anything itself;
# 2. the watcher leaving and coming back on its one connection 20 times,
#    then staying: the item is registered with its last appearance and
#    listed;
# 3. the bus daemon killed: the icon docks in trayer (within 5 s), the
#    program says so once and goes on counting.
#
#   tray_hosts.sh APP XPROBE DIRWATCH SLOW_WATCHER
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sni_lib.sh"
e2e_init "$@"
SLOW_WATCHER=${E2E_ARGS[0]:?usage: tray_hosts.sh ... SLOW_WATCHER}
e2e_need gdbus dbus-daemon

start_x
start_tray
dbus-daemon --session --fork --print-address=1 --print-pid=3 >"$WORK/bus.addr" 3>"$WORK/bus.pid" ||
  fail "no bus daemon"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$WORK/bus.addr")
BUS_PID=$(head -n1 "$WORK/bus.pid")
STARTED_PIDS+=("$BUS_PID")

mkdir -p "$WORK/held"
: >"$WORK/watcher.log"
"$SLOW_WATCHER" "$WORK/held" >>"$WORK/watcher.log" 2>&1 &
STARTED_PIDS+=($!)
await "the slow watcher on the bus" "$E2E_WAIT" grep -q READY "$WORK/watcher.log"
asked() { grep -q "^ASKED $1" "$WORK/watcher.log"; }
answered() { grep -q "^ANSWERED $1\$" "$WORK/watcher.log"; }

# --- 1: the watcher never answers --------------------------------------------------
start_app "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
await "the program to ask whether a host is there" "$E2E_WAIT" asked IsStatusNotifierHostRegistered
await "the icon to dock in trayer" "$E2E_WAIT" is_docked
check "the question is still unanswered" not answered IsStatusNotifierHostRegistered
check "Qt did not ask the watcher itself" not grep -q "D-Bus tray available" "$WORK/app.log"
await "the count in the docked icon" "$E2E_WAIT" icon_shows_green

# --- 2: the watcher flaps on one connection, then stays ----------------------------
touch "$WORK/held/release-IsStatusNotifierHostRegistered" \
  "$WORK/held/release-RegisterStatusNotifierItem" "$WORK/held/release-RegisteredStatusNotifierItems"
await "the icon to go to the watcher" 30 eval 'is_undocked && item_registered'
registrations() { grep -c '^ASKED RegisterStatusNotifierItem' "$WORK/watcher.log" || true; }
touch "$WORK/held/flap"
await "the watcher to leave and come back 20 times" 60 grep -q FLAPPED "$WORK/watcher.log"
n=$(registrations)
# The watcher forgot the item each time it left: listed again only if the
# program registered with its last appearance.
await "the item registered with the watcher that stayed" 60 eval '(($(registrations) > n)) && item_registered'
ITEM=$(items | head -n1)
ITEM=${ITEM%%/*}
check "the item listed is the program's" item_is_the_programs
check "listed once" test "$(items | grep -c .)" -eq 1
check "the icon is not also in trayer" is_undocked

# --- 3: the bus goes away --------------------------------------------------------------
kill -KILL "$BUS_PID"
await "the icon to dock in trayer after the bus died" 5 is_docked
await "the count in the docked icon" "$E2E_WAIT" icon_shows_green
check "the program runs on" app_running
check "said once that the bus closed" test "$(grep -c 'session bus closed' "$WORK/app.log")" -eq 1
check "the close request is sent" "$XPROBE" close T
app_ends "the icon to leave the tray" is_undocked
note "PASS tray hosts"
