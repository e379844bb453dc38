#!/usr/bin/env bash
# Wayland with a real tray: sway (headless) and waybar's tray module, the
# program a native Wayland client. Started before waybar, the program shows
# its item once waybar is up; it opens no window of its own; the menu's
# items, triggered as a host triggers them (dbusmenu Event "clicked"), open
# one About window and end the program cleanly. sway refuses to run as
# root, so as root the whole session runs as an unprivileged test user.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sni_lib.sh"
e2e_init "$@"
e2e_need sway waybar swaymsg dbus-daemon gdbus setpriv
[[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ]] ||
  ls /usr/lib/*/qt6/plugins/platforms/libqwayland* >/dev/null 2>&1 ||
  { echo "SKIP: no Qt Wayland plugin (qt6-wayland)" >&2; exit 77; }

TEST_USER=tarmolin-e2e
if ((EUID == 0)); then
  id -u "$TEST_USER" >/dev/null 2>&1 ||
    useradd --system --no-create-home --shell /usr/sbin/nologin "$TEST_USER"
  AS_USER=(setpriv --reuid="$TEST_USER" --regid="$TEST_USER" --clear-groups -- env)
else
  AS_USER=(env)
fi
# An array, not a function: a background job must be the process itself,
# so that its number is the program's and cleanup can stop it.
as_user() { "${AS_USER[@]}" "$@"; }
# Everything the session touches lives in a folder of the user's own; the
# program and h.dat are copied there, as the build folder may be closed to it.
chmod 711 "$WORK"
U=$WORK/user
mkdir -p "$U/run" "$U/tmp" "$U/config" "$U/app"
cp "$APP" "$(dirname "$APP")/h.dat" "$U/app/"
chmod 755 "$WORK/bin" "$WORK/bin/xdg-open"
if ((EUID == 0)); then chown -R "$TEST_USER:" "$U"; fi
chmod 700 "$U/run" "$U/tmp"
export XDG_RUNTIME_DIR=$U/run

# The user's own session bus.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$U/run/bus
"${AS_USER[@]}" dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" \
  >"$WORK/dbus.log" 2>&1 &
E2E_PIDS+=($!)
wait_for "the session bus" "$E2E_WAIT" test -S "$U/run/bus"
bus() { as_user gdbus call --session "$@"; }

cat >"$U/sway.conf" <<CONF
output HEADLESS-1 resolution 1024x768
CONF
cat >"$U/waybar.json" <<'JSON'
{ "layer": "top", "position": "top", "height": 30,
  "modules-left": [], "modules-center": [], "modules-right": ["tray"],
  "tray": { "icon-size": 16, "spacing": 4 } }
JSON
if ((EUID == 0)); then chown "$TEST_USER:" "$U/sway.conf" "$U/waybar.json"; fi
"${AS_USER[@]}" -u DISPLAY WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  XDG_CONFIG_HOME="$U/config" sway -c "$U/sway.conf" >"$WORK/sway.log" 2>&1 &
E2E_PIDS+=($!)
sway_socket() { ls "$U/run"/sway-ipc.*.sock 2>/dev/null | head -n1; }
wait_for "sway to start" 30 eval '[[ -n $(sway_socket) ]] && ls "$U/run"/wayland-* >/dev/null 2>&1'
export SWAYSOCK=$(sway_socket)
WAYLAND=$(basename "$(ls "$U/run"/wayland-? | head -n1)")
tree() { as_user swaymsg -r -s "$SWAYSOCK" -t get_tree | tr -d "\n"; }
wait_for "sway to answer" "$E2E_WAIT" eval 'tree >/dev/null 2>&1'
note "sway on $WAYLAND"

# The program, started before any tray host.
app_env -u DISPLAY "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" \
  "XDG_RUNTIME_DIR=$U/run" "TMPDIR=$U/tmp" "XDG_CONFIG_HOME=$U/config" \
  "QT_QPA_PLATFORM=wayland" "WAYLAND_DISPLAY=$WAYLAND"
"${AS_USER[@]}" "${APP_ENV[@]:1}" "$U/app/tarmolin" >"$WORK/app.log" 2>&1 &
APP_PID=$!
E2E_PIDS+=("$APP_PID")
# Windows the program has in sway's tree: "app_id" tarmolin, with names.
app_windows() {
  tree | { grep -o '"name": "[^"]*",[^{}]*"app_id": "tarmolin"' || true; } |
    sed 's/"name": "\([^"]*\)".*/\1/'
}
sleep 2
check "the program runs without a tray host" app_running
check "no window of its own appears" test -z "$(app_windows)"
check "no item without a host" eval '! watcher_up'

"${AS_USER[@]}" XDG_CONFIG_HOME="$U/config" WAYLAND_DISPLAY="$WAYLAND" waybar -c "$U/waybar.json" \
  >"$WORK/waybar.log" 2>&1 &
E2E_PIDS+=($!)
wait_for "waybar's watcher" 30 watcher_up
find_item
item_pid() {
  bus --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID "$ITEM" | grep -o '[0-9]\+' | tail -n1
}
check "the item is the program's own" test "$(item_pid)" = "$APP_PID"
check "the tooltip is the program's text" grep -qF "'Tarmolin - tyle minut twój komputer \"chodzi\"'" \
  <(item_get ToolTip)
check "still no window of its own" test -z "$(app_windows)"

layout=$(bus --dest "$ITEM" --object-path /MenuBar --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]')
labels=$(grep -o "'label': <'[^']*'>" <<<"$layout" | cut -d"'" -f4 | paste -sd'|')
check "the menu holds the two items (got '$labels')" test "$labels" = "O programie|Zamknij program"

menu_click() { bus --dest "$ITEM" --object-path /MenuBar --method com.canonical.dbusmenu.Event -- "$1" clicked '<0>' 0 >/dev/null; }
about_count_wl() { app_windows | grep -cx "$ABOUT_TITLE" || true; }
menu_click 1
wait_for "\"O programie\" to open the About window" "$E2E_WAIT" eval '[[ $(about_count_wl) -ge 1 ]]'
menu_click 1
check "a second choice leaves one About window" stays_false 2 eval '[[ $(about_count_wl) -ne 1 ]]'
check "the About window is its only window" test "$(app_windows)" = "$ABOUT_TITLE"

menu_click 2
wait_for "the item to leave the watcher" "$E2E_WAIT" no_item
wait_app_exit
check "the program ends with status 0 (got $APP_STATUS)" test "$APP_STATUS" -eq 0
check "its windows are gone" test -z "$(app_windows)"
check "no trm.ico is left" test ! -e "$U/run/trm.ico"
note "PASS sway + waybar"
