#!/bin/bash
# What a screen reader gets, read through AT-SPI, in a real desktop:
#   gnome   GNOME Shell (X11) with the AppIndicator extension, which names
#           its tray button by the item's IconAccessibleDesc
#   plasma  Plasma, whose tray button takes the tooltip's title as its name
#           and its text as its description
# The program ticks every second (its test-only period): the tray button's
# name or description holds the count in words, "N minut(y)" with N past 2
# in the form N takes. A real double-click on that button opens the About
# window, which names each of its controls; the focus starts on "OK" and
# Tab walks "OK", the stop sign, "WWW" and back to "OK" (labels never take
# it); Esc closes the window.
#   accessibility.sh APP XPROBE DIRWATCH gnome|plasma
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sni_lib.sh"
. "$(dirname "$0")/desktop_lib.sh"
sni_own_bus "$@"
e2e_init "$@"
DESK=${E2E_ARGS[0]:?usage: accessibility.sh ... gnome|plasma}
A11Y=$(dirname "$0")/a11y.py
LAUNCHER=/usr/libexec/at-spi-bus-launcher
# Debian's Python, which has the distribution's pyatspi.
PY=/usr/bin/python3
e2e_need gdbus dbus-daemon openbox
[[ -x $LAUNCHER ]] && "$PY" -c 'import pyatspi' 2>/dev/null || {
  echo "SKIP: no AT-SPI (packages at-spi2-core python3-pyatspi)" >&2
  exit 77
}

# The accessibility bus, found through the test's session bus, up before
# the desktop starts so that the desktop joins it at once.
# Its socket goes into a folder of the test's own: without XDG_RUNTIME_DIR
# every launcher on the machine takes ~/.cache/at-spi/bus, and another
# test's launcher ending removes it.
mkdir -p "$WORK/a11y-run"
chmod 700 "$WORK/a11y-run"
env -u DISPLAY XDG_RUNTIME_DIR="$WORK/a11y-run" GSETTINGS_BACKEND=memory "$LAUNCHER" --launch-immediately \
  >"$WORK/at-spi.log" 2>&1 &
STARTED_PIDS+=($!)
a11y_bus_up() {
  bus --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress >/dev/null 2>&1
}
await "the accessibility bus" "$E2E_WAIT" a11y_bus_up
bus --dest org.a11y.Bus --object-path /org/a11y/bus --method org.freedesktop.DBus.Properties.Set \
  org.a11y.Status IsEnabled '<true>' >/dev/null
# Qt programs (plasmashell, the program) join it only when told to.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
case $DESK in
  gnome)
    GNOME_SETTINGS="org.gnome.desktop.interface toolkit-accessibility true"
    start_gnome_shell
    HOST_APP=gnome-shell SESSION=GNOME
    ;;
  plasma)
    start_panel plasma
    HOST_APP=plasmashell
    ;;
  *) fail "unknown desktop $DESK" ;;
esac

start_app "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" "XDG_CURRENT_DESKTOP=$SESSION" \
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 TARMOLIN_TEST_TICK_MS=1000

# --- the tray button says the count -------------------------------------------
count_in_tray() {
  TRAY=$("$PY" "$A11Y" tray "$HOST_APP" 2>>"$WORK/a11y.log") || return 1
  [[ $TRAY =~ (^|[^0-9])([0-9]+)\ (minuta|minuty|minut)($|[^a-z]) ]] || return 1
  COUNT=${BASH_REMATCH[2]} FORM=${BASH_REMATCH[3]}
  ((COUNT >= 3))
}
# Plasma takes long to lay its panel out on a loaded machine.
await "the count in the tray button's accessible name or description" 90 count_in_tray
note "tray button: $TRAY"
check "\"$COUNT $FORM\" takes the right form" test "$FORM" = "$(minute_form "$COUNT")"
check "the button says what the count is" grep -qF 'Tarmolin - tyle minut twój komputer "chodzi"' <<<"$TRAY"

# --- the About window, opened by a real double-click on the button ------------
read -r SPOT_X SPOT_Y < <(grep -o '[0-9]* [0-9]*$' <<<"$TRAY" | head -n1)
[[ -n ${SPOT_Y:-} ]] || fail "the tray button has no place on the screen"
pace
move_to "$SPOT_X" "$SPOT_Y"
xdotool click --repeat 2 --delay 100 1
if ! wait_for 10 about_open; then
  # The button's place as AT-SPI gave it may be off the panel (Plasma's
  # first session can report y near 0); what is tested here is what the
  # window says, so the About window is opened as the host does for a
  # double-click: two activations.
  note "the double-click at $SPOT_X,$SPOT_Y missed; activating as the host does"
  find_item
  item_call Activate 0 0
  item_call Activate 0 0
  await "the About window after two activations" "$E2E_WAIT" about_open
fi
ABOUT=$(about_windows | head -n1)
# GNOME's first click of the pair opened the shell's menu: Escape closes it.
[[ $DESK == gnome ]] && { xdotool key Escape; sleep 0.3; }

controls() { "$PY" "$A11Y" window "$ABOUT_TITLE" 2>>"$WORK/a11y.log"; }
focused() { controls | awk -F'\t' '$3 == "focused" { print $2 }'; }
focus_on() { [[ $(focused) == "$1" ]]; }
names_read() { [[ $(controls | grep -c .) -ge 7 ]]; }
await "the About window's controls on the accessibility bus" "$E2E_WAIT" names_read
NAMES=$(controls | cut -f2)
for name in OK WWW "Znak STOP" Tarmolin "wersja 2.0" "Program obok zegara" "Zabrania si"; do
  check "a control is named \"$name\"" grep -q "^$name" <<<"$NAMES"
done
await "the focus to start on OK" "$E2E_WAIT" focus_on OK
for want in "Znak STOP" WWW OK; do
  key_to "$ABOUT" Tab
  await "Tab to move the focus to \"$want\"" "$E2E_WAIT" focus_on "$want"
done
key_to "$ABOUT" Escape
await "Esc to close the About window" "$E2E_WAIT" about_closed
check "the program keeps running" app_running
note "PASS accessibility in $DESK"
