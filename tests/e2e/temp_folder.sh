#!/bin/bash
# Where the icon file goes when $XDG_RUNTIME_DIR cannot be used (HOW):
#   unset        no runtime folder: $TMPDIR/tarmolin-<uid>/ is made, mode 0700
#   not_private  a runtime folder others can read is passed over for
#                $TMPDIR/tarmolin-<uid>/
#   dot_link     a runtime folder named through a link and "." (a private
#                folder behind it) is passed over for $TMPDIR/tarmolin-<uid>/
#   planted      a $TMPDIR/tarmolin-<uid>/ that others can write is never
#                used; a fresh private folder is taken for this run and
#                removed when it ends (here by the window's close request)
#   planted_sigterm  the same, ended by SIGTERM
# In every case the icon still shows the count and no icon file stays; a
# folder passed over is named once on stderr, with the reason.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
HOW=${E2E_ARGS[0]:?usage: temp_folder.sh APP XPROBE DIRWATCH HOW}
OWN=$WORK/tmp/tarmolin-$(id -u)

mode_of() { stat -c %a "$1"; }
owner_of() { stat -c %u "$1"; }

start_x
start_tray
case $HOW in
  unset)
    start_app -u XDG_RUNTIME_DIR
    ;;
  not_private)
    chmod 755 "$WORK/run"
    mkdir -m 700 "$OWN"
    start_dirwatch "$OWN" own
    start_dirwatch "$WORK/run" run
    start_app
    ;;
  dot_link)
    ln -s "$WORK/run" "$WORK/run-link"
    start_dirwatch "$WORK/run" run
    start_app "XDG_RUNTIME_DIR=$WORK/run-link/."
    ;;
  planted | planted_sigterm)
    mkdir -m 777 "$OWN"
    chmod 777 "$OWN"  # past the umask
    start_dirwatch "$OWN" own
    start_app -u XDG_RUNTIME_DIR
    ;;
  *) fail "unknown case: $HOW" ;;
esac
await "the icon to dock in trayer's panel" "$E2E_WAIT" is_docked
await "the first count to be drawn in the icon" "$E2E_WAIT" icon_shows_green

case $HOW in
  unset)
    check "$OWN was made" test -d "$OWN"
    check "it is private (mode 700, got $(mode_of "$OWN"))" test "$(mode_of "$OWN")" = 700
    check "it belongs to this user" test "$(owner_of "$OWN")" = "$(id -u)"
    ;;
  not_private)
    check "trm-$APP_PID.ico was written in $OWN" grep -qx "WRITTEN trm-$APP_PID.ico" "$WORK/own.events"
    check "and deleted there" grep -qx "DELETE trm-$APP_PID.ico" "$WORK/own.events"
    check "the readable runtime folder was not used" \
      eval '! grep -q "trm-.*\.ico" "$WORK/run.events"'
    ;;
  dot_link)
    check "the icon file went to $OWN" test -d "$OWN"
    check "nothing was written through the link" eval '! grep -q "trm-.*\.ico" "$WORK/run.events"'
    ;;
  planted | planted_sigterm)
    check "nothing was written in the planted folder" \
      eval '! grep -qv READY "$WORK/own.events"'
    fresh=$(find "$WORK/tmp" -mindepth 1 -maxdepth 1 -type d -name 'tarmolin-*' ! -path "$OWN")
    check "one fresh folder was taken instead" test "$(grep -c . <<<"$fresh")" -eq 1
    check "the fresh folder is private" test "$(mode_of "$fresh")" = 700
    ;;
esac
check "no icon file between ticks" test -z "$(find "$WORK" -name 'trm-*.ico')"
# refused FOLDER REASON: stderr named the folder passed over, once, and why.
refused() {
  check "stderr says once that $1 was refused ($2)" test \
    "$(grep -cF "tarmolin: temporary folder refused: $1: $2" "$WORK/app.log")" -eq 1
}
case $HOW in
  unset) ;;
  not_private) refused "XDG_RUNTIME_DIR $WORK/run" "mode 0755 lets others in" ;;
  dot_link) refused "XDG_RUNTIME_DIR $WORK/run-link/." '"." or ".." in the path' ;;
  planted*) refused "$OWN" "mode 0777 lets others in" ;;
esac

case $HOW in
  planted_sigterm) kill -TERM "$APP_PID" ;;
  *) check "the close request is sent" "$XPROBE" close T ;;
esac
app_ends "the icon to leave the tray" is_undocked
check "no icon file is left anywhere" test -z "$(find "$WORK" -name 'trm-*.ico')"
if [[ $HOW == planted* ]]; then
  check "the folder made for this run was removed at the end" test ! -e "$fresh"
  check "the planted folder is left alone" test -d "$OWN"
fi
check "nothing else was reported" \
  eval '! grep "^tarmolin:" "$WORK/app.log" | grep -qv "temporary folder refused"'
note "PASS temp folder ($HOW)"
