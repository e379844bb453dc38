#!/bin/bash
# The program copied into a folder of its own, beside a hostile "h.dat", on
# a desktop that lets its diagnostics go nowhere (HOW):
#   dead_pipe  no h.dat, and stderr a pipe whose reader has gone (a closed
#              session log, a finished "| head"): the fault's line is
#              dropped and the program runs on
#   fifo       h.dat is a FIFO no one writes to: the tick does not wait on
#              it; it is a head fault like any other
# Either way the icon docks and keeps the design-time icon, a double-click
# still opens the About window, and a close request ends the program with
# status 0.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
HOW=${E2E_ARGS[0]:?usage: hostile_head.sh APP XPROBE DIRWATCH HOW}

mkdir "$WORK/app"
cp "$APP" "$WORK/app/tarmolin"
APP=$WORK/app/tarmolin

start_x
start_tray
case $HOW in
  dead_pipe)
    app_env
    # The reader ends at once; the program gets the pipe's other end.
    exec 5> >(exit 0)
    sleep 0.5
    "${APP_ENV[@]}" "$APP" 2>&5 >"$WORK/app.log" &
    APP_PID=$!
    STARTED_PIDS+=("$APP_PID")
    exec 5>&-
    ;;
  fifo)
    mkfifo "$WORK/app/h.dat"
    start_app
    ;;
  *) fail "unknown case: $HOW" ;;
esac

await "the icon to dock in trayer's panel" "$E2E_WAIT" is_docked
# The design-time icon is a yellow square with dark red letters.
icon_is_design_time() {
  icon_stats || return 1
  (($(stat_of "$ICON_STATS" red) > 20 && $(stat_of "$ICON_STATS" green) == 0))
}
await "the design-time icon in the tray" "$E2E_WAIT" icon_is_design_time
case $HOW in
  dead_pipe)
    check "the program outlived its first diagnostic" app_running
    ;;
  fifo)
    check "the head fault is said once" test \
      "$(grep -c '^tarmolin: icon head unusable (.*h.dat: not a regular file)' "$WORK/app.log")" -eq 1
    ;;
esac

icon_double_click
await "the About window to open" "$E2E_WAIT" about_open
check "the close request is sent" "$XPROBE" close T
app_ends "the icon to leave the tray" is_undocked
check "no icon file is left" test -z "$(find "$WORK/run" -name '*.ico')"
note "PASS hostile head ($HOW)"
