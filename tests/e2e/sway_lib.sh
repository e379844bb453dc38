# A headless sway session for the Wayland end-to-end tests, sourced after
# lib.sh and sni_lib.sh. sway refuses to run as root, so as root the whole
# session runs as an unprivileged user the test creates; everything it
# touches lives in $U, a folder of that user's own.

TEST_USER=tarmolin-e2e

sway_need() {
  e2e_need sway swaymsg dbus-daemon gdbus setpriv "$@"
  [[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ]] ||
    ls /usr/lib/*/qt6/plugins/platforms/libqwayland* >/dev/null 2>&1 ||
    { echo "SKIP: no Qt Wayland plugin (qt6-wayland)" >&2; exit 77; }
}

# sway_user: the test user, $U with a copy of the program and h.dat (the
# build folder may be closed to the user), and the user's own session bus.
sway_user() {
  if ((EUID == 0)); then
    id -u "$TEST_USER" >/dev/null 2>&1 ||
      useradd --system --no-create-home --shell /usr/sbin/nologin "$TEST_USER"
    AS_USER=(setpriv --reuid="$TEST_USER" --regid="$TEST_USER" --clear-groups -- env)
  else
    AS_USER=(env)
  fi
  chmod 711 "$WORK"
  U=$WORK/user
  mkdir -p "$U/run" "$U/tmp" "$U/config" "$U/app"
  sanitizer_reports_in "$U/sanitizer"
  cp "$APP" "$U/app/tarmolin"
  cp "$(dirname "$APP")/h.dat" "$U/app/"
  chmod 755 "$WORK/bin" "$WORK/bin/xdg-open"
  if ((EUID == 0)); then chown -R "$TEST_USER:" "$U"; fi
  chmod 700 "$U/run" "$U/tmp"
  export XDG_RUNTIME_DIR=$U/run
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$U/run/bus
  "${AS_USER[@]}" dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" \
    >"$WORK/dbus.log" 2>&1 &
  STARTED_PIDS+=($!)
  await "the session bus" "$E2E_WAIT" test -S "$U/run/bus"
}
# As the test user. (A background job must be "${AS_USER[@]}" itself, not
# this function, so that its number is the process's and cleanup can stop it.)
as_user() { "${AS_USER[@]}" "$@"; }
bus() { as_user gdbus call --session "$@"; }

# start_sway [CONFIG LINES]: sway on one 1024x768 headless output; sets
# SWAYSOCK and WAYLAND.
start_sway() {
  printf 'output HEADLESS-1 resolution 1024x768\n%s\n' "${1:-}" >"$U/sway.conf"
  if ((EUID == 0)); then chown "$TEST_USER:" "$U/sway.conf"; fi
  "${AS_USER[@]}" -u DISPLAY WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    XDG_CONFIG_HOME="$U/config" sway -c "$U/sway.conf" >"$WORK/sway.log" 2>&1 &
  STARTED_PIDS+=($!)
  await "sway to start" 30 eval '[[ -n $(sway_socket) ]] && ls "$U/run"/wayland-* >/dev/null 2>&1'
  export SWAYSOCK=$(sway_socket)
  WAYLAND=$(basename "$(ls "$U/run"/wayland-? | head -n1)")
  await "sway to answer" "$E2E_WAIT" eval 'tree >/dev/null 2>&1'
  note "sway on $WAYLAND"
}
sway_socket() { ls "$U/run"/sway-ipc.*.sock 2>/dev/null | head -n1; }
tree() { as_user swaymsg -r -s "$SWAYSOCK" -t get_tree | tr -d "\n"; }

# start_wayland_app [VAR=VALUE...]: the program as a native Wayland client
# of the session.
start_wayland_app() {
  app_env "$@" -u DISPLAY "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" \
    "XDG_RUNTIME_DIR=$U/run" "TMPDIR=$U/tmp" "XDG_CONFIG_HOME=$U/config" \
    "QT_QPA_PLATFORM=wayland" "WAYLAND_DISPLAY=$WAYLAND"
  "${AS_USER[@]}" "${APP_ENV[@]:1}" "$U/app/tarmolin" >"$WORK/app.log" 2>&1 &
  APP_PID=$!
  STARTED_PIDS+=("$APP_PID")
}
# Windows the program has in sway's tree ("app_id" tarmolin), by name.
app_windows() {
  tree | { grep -o '"name": "[^"]*",[^{}]*"app_id": "tarmolin"' || true; } |
    sed 's/"name": "\([^"]*\)".*/\1/'
}

# start_pointer: a pointer device on sway's seat, the virtual pointer
# client (the first extra test argument) reading commands from a FIFO;
# then "pointer move X Y", "pointer click", "pointer rclick".
start_pointer() {
  local vpointer=${E2E_ARGS[0]:-}
  [[ -x $vpointer ]] || { echo "SKIP: no virtual pointer client" >&2; exit 77; }
  cp "$vpointer" "$U/app/vpointer"
  mkfifo "$U/tmp/pointer"
  if ((EUID == 0)); then chown "$TEST_USER:" "$U/tmp/pointer"; fi
  "${AS_USER[@]}" WAYLAND_DISPLAY="$WAYLAND" "$U/app/vpointer" <"$U/tmp/pointer" >"$WORK/pointer.log" 2>&1 &
  STARTED_PIDS+=($!)
  exec 7>"$U/tmp/pointer"
  await "the virtual pointer" "$E2E_WAIT" grep -q ready "$WORK/pointer.log"
}
pointer() {  # done once the compositor has it
  local done_before
  done_before=$(grep -c '^ok' "$WORK/pointer.log" || true)
  echo "$*" >&7
  await "the pointer to $*" "$E2E_WAIT" eval '(($(grep -c "^ok" "$WORK/pointer.log") > done_before))'
}

# find_icon_in_bar: IX IY, the icon's centre in a bar at the output's top:
# the middle of the light grey (#C0C0C0) of the count's background.
find_icon_in_bar() {
  as_user WAYLAND_DISPLAY="$WAYLAND" grim "$U/tmp/bar.png"
  read -r IX IY < <(convert "$U/tmp/bar.png" -crop 1024x30+0+0 +repage -depth 8 txt:- | awk '
    NR > 1 { s = $2; gsub(/[()]/, "", s); split(s, c, ",")
      if (c[1] > 176 && c[1] < 208 && c[2] > 176 && c[2] < 208 && c[3] > 176 && c[3] < 208) {
        split($1, xy, /[,:]/); sx += xy[1]; sy += xy[2]; n++ } }
    END { if (n) printf "%d %d\n", sx / n, sy / n }')
  [[ -n ${IX:-} ]]
}
