#!/bin/bash
# A StatusNotifierWatcher that is slow to answer (e2e_slow_watcher: each
# call held at least 5 s and until this script lets it go) holds up
# nothing in the program, which asks it only asynchronously. Only the order
# of events is checked, never how long anything took:
# - while the program's question whether a host is there waits, SIGTERM
#   (delivered through the event loop, as the minute's tick is) ends the
#   program with status 0;
# - in a second run, while the item's registration waits, the item answers
#   a host's questions and a click on it (ContextMenu) opens the program's
#   menu; let go, the registration lists the item once, with nothing said
#   about registering again, and "Zamknij program" ends it with status 0;
# - in a third run the watcher does not list the item: the program
#   registers again and says so once on stderr; listed, then dropped by the
#   watcher (which stays), it registers again.
# (The minute's tick itself is not waited for: a sped-up clock would also
# speed up the program's D-Bus timeouts, and the watcher would look hung.)
#
#   sni_slow_watcher.sh APP XPROBE DIRWATCH SLOW_WATCHER
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sni_lib.sh"
sni_own_bus "$@"
e2e_init "$@"
SLOW_WATCHER=${E2E_ARGS[0]:?usage: sni_slow_watcher.sh ... SLOW_WATCHER}
e2e_need gdbus

start_x
mkdir -p "$WORK/held"
: >"$WORK/watcher.log"
"$SLOW_WATCHER" "$WORK/held" >>"$WORK/watcher.log" 2>&1 &
STARTED_PIDS+=($!)
await "the slow watcher on the bus" "$E2E_WAIT" grep -q READY "$WORK/watcher.log"

asked() { grep -q "^ASKED $1" "$WORK/watcher.log"; }
answered() { grep -q "^ANSWERED $1\$" "$WORK/watcher.log"; }
release() { touch "$WORK/held/release-$1"; }

# --- run 1: the question whether a host is there waits -----------------------------
start_app "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
await "the program to ask whether a host is there" "$E2E_WAIT" asked IsStatusNotifierHostRegistered
kill -TERM "$APP_PID"
wait_app_exit
check "SIGTERM ends the program with status 0 (got $APP_STATUS)" test "$APP_STATUS" -eq 0
check "the question was still unanswered when it ended" not answered IsStatusNotifierHostRegistered
release IsStatusNotifierHostRegistered
await "the watcher to answer the question" 30 answered IsStatusNotifierHostRegistered

# --- run 2: the registration waits ----------------------------------------------------
: >"$WORK/watcher.log"
start_app "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
await "the program to register its item" 30 asked RegisterStatusNotifierItem
ITEM=$(awk '/^ASKED RegisterStatusNotifierItem/ {print $3; exit}' "$WORK/watcher.log")
ITEM_PATH=/StatusNotifierItem
note "item $ITEM"
check "the item answers a host" grep -q "'tarmolin'" <(item_get Id)
item_call ContextMenu 0 0
await "the click to open the program's menu" "$E2E_WAIT" menu_open
check "the registration is still unanswered" not answered RegisterStatusNotifierItem
key_to "$(popup_menus)" Escape
await "Esc to close the menu" "$E2E_WAIT" menu_closed

release RegisterStatusNotifierItem
release RegisteredStatusNotifierItems
await "the watcher to list the item" 30 item_registered
check "the item listed is the program's" item_is_the_programs
# The program's own look at the list (answered 5 s or more after it asks).
await "the program to check the list" 30 answered RegisteredStatusNotifierItems
check "no second registration" test "$(grep -c '^ASKED RegisterStatusNotifierItem' "$WORK/watcher.log")" -eq 1
check "nothing said about registering again" not grep -q 'registering it again' "$WORK/app.log"

bus --dest "$ITEM" --object-path /MenuBar --method com.canonical.dbusmenu.Event \
  2 clicked '<0>' 0 >/dev/null
app_ends "the program to leave the bus" not app_running

# --- run 3: a watcher that does not list the item, then drops it ----------------------
registrations() { grep -c '^ASKED RegisterStatusNotifierItem' "$WORK/watcher.log" || true; }
said_again() { grep -c 'registering it again' "$WORK/app.log" || true; }
: >"$WORK/watcher.log"
touch "$WORK/held/forget"
start_app "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
await "the first registration" 30 eval '(($(registrations) >= 1))'
ITEM=$(awk '/^ASKED RegisterStatusNotifierItem/ {print $3; exit}' "$WORK/watcher.log")
check "the item is the program's" item_is_the_programs
# (The stand-in keeps listing the items of programs that have ended.)
listed() { items | grep -qx -- "$ITEM"; }
await "the program to register again when not listed" 60 eval '(($(registrations) >= 2))'
rm "$WORK/held/forget"
await "the item to be listed" 30 listed
check "said once on stderr (got $(said_again))" test "$(said_again)" -eq 1
n=$(registrations)
touch "$WORK/held/drop"
await "the watcher to drop the item" "$E2E_WAIT" grep -q DROPPED "$WORK/watcher.log"
await "the program to register again when dropped" 60 eval '(($(registrations) > n))'
await "the item to be listed again" 30 listed
check "still said once (got $(said_again))" test "$(said_again)" -eq 1
bus --dest "$ITEM" --object-path /MenuBar --method com.canonical.dbusmenu.Event \
  2 clicked '<0>' 0 >/dev/null
app_ends "the program to end" not app_running
note "PASS slow watcher"
