#!/bin/bash
# Started at a low descriptor limit with a StatusNotifierItem host on the
# bus: at each of the limits given the icon is shown, on the host or in
# trayer, and the program ends with status 0 on SIGTERM. From 16 up it
# works as with any limit: the count's own tooltip. Below, the tooltip may
# instead say what could not be opened, never that a file is missing or
# bad.
#
#   sni_few_fds.sh APP XPROBE DIRWATCH LIMIT...
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sni_lib.sh"
sni_own_bus "$@"
e2e_init "$@"
e2e_need prlimit
((${#E2E_ARGS[@]})) || fail "usage: sni_few_fds.sh ... LIMIT..."
if [[ -n ${UBSAN_OPTIONS:-} ]]; then
  # As in hostile_env.sh: the sanitizers' runtime needs descriptors of its own.
  echo "SKIP: the sanitizer build cannot run short of descriptors" >&2
  exit 77
fi

start_x
start_tray
start_sni_host
tip() { item_get ToolTip | grep -o "'[^']*'" | sed -n 2p | tr -d "'"; }
for limit in "${E2E_ARGS[@]}"; do
  app_env "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
  prlimit --nofile="$limit": "${APP_ENV[@]}" "$APP" >"$WORK/app-$limit.log" 2>&1 &
  APP_PID=$!
  STARTED_PIDS+=("$APP_PID")
  note "limit $limit: program pid $APP_PID"
  await "the icon on the host or in trayer at limit $limit" "$E2E_WAIT" \
    eval 'item_registered || is_docked'
  if item_registered; then
    find_item
    check "the item is the program's at limit $limit" item_is_the_programs
    t=$(tip)
    note "limit $limit: tooltip '$t'"
    if ((limit >= 16)); then
      check "the count's tooltip at limit $limit: '$t'" eval '[[ $t == "Tarmolin - tyle minut"* ]]'
    else
      check "the tooltip at limit $limit names the real cause: '$t'" \
        eval '[[ $t == "Tarmolin - tyle minut"* || $t == *"nie można otworzyć"* ]]'
    fi
  else
    note "limit $limit: docked in trayer"
  fi
  kill -TERM "$APP_PID"
  wait_app_exit
  check "SIGTERM ends it with status 0 at limit $limit (got $APP_STATUS)" test "$APP_STATUS" -eq 0
  await "the item to leave the watcher" "$E2E_WAIT" no_item
done
note "PASS few descriptors"
