#!/bin/bash
# The count in words on a StatusNotifierItem, ticking every 200 ms (the
# test-only period): the tooltip's title stays the program's first line and
# its text is the count ("N minut"), the item's Title is that first line,
# its IconAccessibleDesc the two together; each change of the tooltip is
# announced with NewToolTip, and the title, which never changes, never
# with NewTitle.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sni_lib.sh"
sni_own_bus "$@"
e2e_init "$@"
e2e_need dbus-monitor

FIRST='Tarmolin - tyle minut twój komputer "chodzi"'
start_x
start_sni_host
start_app "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
find_item
check "the item is the program's own" item_is_the_programs
# Before the first timer tick: less than a minute.
less_than_a_minute() { grep -qF "'$FIRST', 'mniej niż minuta')" <(item_get ToolTip); }
await "the tooltip to say less than a minute" "$E2E_WAIT" less_than_a_minute
stop_pid "$APP_PID"
await "the item to leave the watcher" "$E2E_WAIT" no_item

start_app "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" TARMOLIN_TEST_TICK_MS=200
find_item
dbus-monitor --session "type='signal',sender='$ITEM',interface='org.kde.StatusNotifierItem'" \
  >"$WORK/signals.log" 2>&1 &
STARTED_PIDS+=($!)
tip_at() {
  TIP=$(item_get ToolTip) || return 1
  [[ $TIP =~ \'([0-9]+)\ (minuta|minuty|minut)\'\) ]] || return 1
  COUNT=${BASH_REMATCH[1]} FORM=${BASH_REMATCH[2]}
  ((COUNT >= $1))
}
tip_at 0 || true
START=${COUNT:-0}
await "the count in the tooltip to pass $((START + 5))" "$E2E_WAIT" tip_at $((START + 5))
note "tooltip: $TIP"
check "the tooltip's title is the first line" grep -qF "('', @a(iiay) [], '$FIRST', '" <<<"$TIP"
check "\"$COUNT $FORM\" takes the right form" test "$FORM" = "$(minute_form "$COUNT")"
check "the title is the first line" grep -qF "<'$FIRST'>" <(item_get Title)
desc=$(item_get IconAccessibleDesc)
check "the accessible description is both ($desc)" \
  grep -qE "<'$FIRST: [0-9]+ minut[ay]?'>" <<<"$desc"
check "each new count was announced with NewToolTip" \
  test "$(grep -c 'member=NewToolTip' "$WORK/signals.log")" -ge 4
check "the title was never announced as new" not grep -q 'member=NewTitle' "$WORK/signals.log"
note "PASS the count in words on the item"
