#!/bin/bash
# What the program's surroundings may do to it (HOW):
#   few_fds_sigterm  started with hardly a descriptor to spare: it keeps
#                    running, says that it cannot open the temporary folder,
#                    and SIGTERM still ends it with status 0, leaving nothing
#   few_fds_recover  the same, then the limit is raised: the runtime folder
#                    is chosen after all and the icon file made there
#   x_lost           the X server goes away under it: it ends, and the
#                    folder it made for this run is gone
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
HOW=${E2E_ARGS[0]:?usage: hostile_env.sh APP XPROBE DIRWATCH HOW}
e2e_need prlimit
if [[ $HOW == few_fds_* && -n ${UBSAN_OPTIONS:-} ]]; then
  # The sanitizers' runtime needs descriptors of its own: short of them,
  # UndefinedBehaviorSanitizer cannot probe memory (it opens a pipe to do
  # so) and reports every virtual call as one on a broken object.
  echo "SKIP: the sanitizer build cannot run short of descriptors" >&2
  exit 77
fi

no_leftovers() {
  check "no icon file is left" test -z "$(find "$WORK/run" "$WORK/tmp" -name 'trm-*.ico')"
  check "no folder made for the run is left" \
    test -z "$(find "$WORK/tmp" -mindepth 1 -maxdepth 1 -name 'tarmolin-*' ! -name "tarmolin-$(id -u)")"
}

start_x
start_tray

case $HOW in
  few_fds_*)
    # The lowest limit under which the program runs short of descriptors
    # from the start: no signal pipe, and a tick that cannot open the
    # folder or h.dat. Found by trying, as what the toolkit takes and what
    # is inherited vary. Qt's X11 plugin waits forever for a shared-memory
    # reply it could not set up for want of a descriptor, so its shared
    # memory is turned off here: what is tested is the program's own
    # handling, with the toolkit otherwise working.
    app_env TARMOLIN_TEST_TICK_MS=200 QT_XCB_NO_MITSHM=1
    # Pipes whose both ends the program holds: its own (one inherited from
    # whoever started it shows only one end).
    pipes() {
      find "/proc/$APP_PID/fd" -mindepth 1 -maxdepth 1 -lname 'pipe:*' -printf '%l\n' |
        sort | uniq -d | grep -c . || true
    }
    short=""
    for limit in $(seq 6 40); do
      prlimit --nofile="$limit": "${APP_ENV[@]}" "$APP" >"$WORK/app.log" 2>&1 &
      APP_PID=$!
      STARTED_PIDS+=("$APP_PID")
      if wait_for 5 grep -q "^tarmolin: cannot open" "$WORK/app.log" &&
        ! grep -q "Too many open files" <(grep -v "^tarmolin:" "$WORK/app.log") &&
        (($(pipes) == 0)); then
        short=$limit
        break
      fi
      # Running and never short: enough descriptors, and more will not do.
      note "$limit descriptors: $(pipes) pipes of its own, $(grep -c "Too many open files" "$WORK/app.log" || true) complaints"
      enough=""
      if app_running && ! grep -q "Too many open files" "$WORK/app.log"; then enough=1; fi
      stop_pid "$APP_PID"
      [[ -z $enough ]] || break
    done
    [[ -n $short ]] || fail "no descriptor limit left the program short: $(cat "$WORK/app.log")"
    note "with $short descriptors the program runs short of them, with no signal pipe"
    check "it keeps running" app_running
    if [[ $HOW == few_fds_recover ]]; then
      start_dirwatch "$WORK/run" run
      prlimit --pid "$APP_PID" --nofile=1024:
      await "the icon file to be written in \$XDG_RUNTIME_DIR" "$E2E_WAIT" \
        grep -qx "WRITTEN trm-$APP_PID.ico" "$WORK/run.events"
      await "the icon to show the count" "$E2E_WAIT" icon_shows_green
      check "no folder was refused" eval '! grep -q "temporary folder refused" "$WORK/app.log"'
      await "the signal pipe to be opened after all" "$E2E_WAIT" eval '(($(pipes) == 1))'
    fi
    kill -TERM "$APP_PID"
    app_ends "the icon to leave the tray" is_undocked
    no_leftovers
    ;;
  x_lost)
    # A squatted $TMPDIR/tarmolin-<uid> and no runtime folder: the program
    # makes a folder of its own for this run.
    mkdir -m 777 "$WORK/tmp/tarmolin-$(id -u)"
    chmod 777 "$WORK/tmp/tarmolin-$(id -u)"
    start_app -u XDG_RUNTIME_DIR TARMOLIN_TEST_TICK_MS=100
    await "the icon to dock in trayer's panel" "$E2E_WAIT" is_docked
    await "the first count to be drawn in the icon" "$E2E_WAIT" icon_shows_green
    fresh=$(find "$WORK/tmp" -mindepth 1 -maxdepth 1 -name 'tarmolin-*' ! -name "tarmolin-$(id -u)")
    check "a folder was made for this run" test -n "$fresh"
    xvfb=$(pgrep -n -x Xvfb -P $$) || fail "no X server of this test"
    kill -KILL "$xvfb"
    wait_app_exit
    note "the program ended with status $APP_STATUS"
    no_leftovers
    ;;
  *) fail "unknown case: $HOW" ;;
esac
note "PASS hostile environment ($HOW)"
