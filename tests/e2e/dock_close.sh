#!/bin/bash
# The icon docks in a real tray showing "<1" in dark green, the icon file
# lives only for a moment, and each way of ending the program (HOW: wm_delete,
# sigterm, sigint, sighup) takes the icon away, leaves no icon file and ends
# with status 0.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
HOW=${E2E_ARGS[0]:?usage: dock_close.sh APP XPROBE DIRWATCH HOW}

start_x
start_tray
start_dirwatch "$WORK/run" run
start_app
await "the icon to dock in trayer's panel" "$E2E_WAIT" is_docked
await "the first count to be drawn in the icon" "$E2E_WAIT" icon_shows_green

# Qt's tray icon is made under a plain platform theme: Qt never weighs its
# D-Bus tray (which would ask the bus synchronously), and says nothing of it.
check "Qt's XEmbed tray, never its D-Bus tray" not grep -q "D-Bus tray available" "$WORK/app.log"

main=$(xdotool search --maxdepth 1 --name '^T$' 2>/dev/null || true)
check "one main window titled T" test "$(grep -c . <<<"$main")" -eq 1
check "the main window has class tarmolin" \
  grep -q '"tarmolin", "tarmolin"' <(xprop -id "$main" WM_CLASS)
check "the main window stays hidden" \
  grep -q 'Map State: IsUnMapped' <(xwininfo -id "$main")

icon_stats
cp "$WORK/icon.png" "$WORK/first-icon.png"
check_first_icon "$WORK/first-icon.png"

# The icon file was made in the private runtime folder and removed again.
check "trm-$APP_PID.ico was written in \$XDG_RUNTIME_DIR" grep -qx "WRITTEN trm-$APP_PID.ico" "$WORK/run.events"
check "trm-$APP_PID.ico was deleted after use" grep -qx "DELETE trm-$APP_PID.ico" "$WORK/run.events"
check "no trm-$APP_PID.ico between ticks" test ! -e "$WORK/run/trm-$APP_PID.ico"
check "nothing written to the fallback folder" test ! -e "$WORK/tmp/tarmolin-$(id -u)"

case $HOW in
  wm_delete) check "the close request is sent to the main window" "$XPROBE" close T ;;
  sigterm) kill -TERM "$APP_PID" ;;
  sigint) kill -INT "$APP_PID" ;;
  sighup) kill -HUP "$APP_PID" ;;
  *) fail "unknown way to close: $HOW" ;;
esac

app_ends "the icon to leave the tray" is_undocked
check "no trm-$APP_PID.ico is left" test ! -e "$WORK/run/trm-$APP_PID.ico"
check "every trm-$APP_PID.ico made was deleted" test \
  "$(grep -cx "CREATE trm-$APP_PID.ico" "$WORK/run.events")" -eq \
  "$(grep -cx "DELETE trm-$APP_PID.ico" "$WORK/run.events")"
check "no fault was reported" eval '! grep -q "^tarmolin:" "$WORK/app.log"'
check "the tray is still running" kill -0 "$TRAYER_PID"
note "PASS dock and close ($HOW)"
