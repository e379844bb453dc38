#!/bin/bash
# The icon as a Wayland bar shows it, grabbed from the screen: swaybar
# (sway's own bar, a 19-px slot at its default height) or waybar (16 px).
# The program's clock stands still (libfaketime) and is moved on one
# minute a step, so each step is exactly one tick (counted by the icon
# files it writes), from <1 to 120. At counts of one, two and three digits
# and of each colour band, the icon on the screen must be the picture drawn
# for the slot, pixel for pixel: only the icon's two colours, and the
# counter reader finds exactly the count.
#   wayland_icon.sh APP XPROBE DIRWATCH swaybar|waybar READCOUNT
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sni_lib.sh"
. "$(dirname "$0")/sway_lib.sh"
e2e_init "$@"
BAR=${E2E_ARGS[0]:?usage: wayland_icon.sh ... swaybar|waybar READCOUNT}
READCOUNT=${E2E_ARGS[1]:-}
[[ -x $READCOUNT ]] || fail "e2e_readcount not built"
LAST=120
sway_need "$BAR" grim
need_faketime
sway_user
case $BAR in
  swaybar)
    SLOT=19
    start_sway 'bar {
  position top
  status_command true
  tray_output *
}'
    ;;
  waybar)
    SLOT=16
    start_sway
    cat >"$U/waybar.json" <<'JSON'
{ "layer": "top", "position": "top", "height": 30,
  "modules-left": [], "modules-center": [], "modules-right": ["tray"],
  "tray": { "icon-size": 16, "spacing": 4 } }
JSON
    if ((EUID == 0)); then chown "$TEST_USER:" "$U/waybar.json"; fi
    "${AS_USER[@]}" XDG_CONFIG_HOME="$U/config" WAYLAND_DISPLAY="$WAYLAND" waybar -c "$U/waybar.json" \
      >"$WORK/waybar.log" 2>&1 &
    STARTED_PIDS+=($!)
    ;;
  *) fail "unknown bar: $BAR" ;;
esac
await "the bar's watcher" 30 watcher_up
still_clock "$U/tmp/clock"
chmod 644 "$CLOCK"
start_dirwatch "$U/run" run
ticks() { grep -c '^DELETE .*\.ico$' "$WORK/run.events" || true; }
start_wayland_app "LD_PRELOAD=$FAKETIME_LIB" "FAKETIME_TIMESTAMP_FILE=$CLOCK" FAKETIME_NO_CACHE=1
find_item

# shows TEXT: the bar's top 30 rows read TEXT. A call on the bus wakes
# the program, which then finds its timer due on the moved clock.
shows() {
  as_user WAYLAND_DISPLAY="$WAYLAND" grim -g "0,0 1024x30" "$U/tmp/bar.png" || return 1
  icon_reading "$U/tmp/bar.png" && [[ $READING == *" text=$1" ]]
}
band() {  # band COUNT: the colour of the count shown, one minute ahead
  local next=$(($1 + 1))
  if ((next <= 60)); then echo "#008000"; elif ((next < 90)); then echo "#FF00FF"; else echo "#800000"; fi
}
wake() { item_get Status >/dev/null 2>&1 || true; }
await "the start's tick" "$E2E_WAIT" eval '(($(ticks) >= 1))'
# shellcheck disable=SC2034 # read in the await's eval
T0=$(ticks)
bad=""
for ((n = 0; n <= LAST; n++)); do
  if ((n > 0)); then
    clock_at_minute "$n"
    await "tick $n" "$E2E_WAIT" eval 'wake; (($(ticks) >= T0 + n))'
  fi
  [[ " 0 7 10 42 60 89 99 100 111 $LAST " == *" $n "* ]] || continue
  text=$n
  ((n > 0)) || text="<1"
  wait_for "$E2E_WAIT" shows "$text" ||
    fail "count $text: $BAR's icon reads: ${READING:-nothing} (kept in $U/tmp/bar.png)"
  [[ $READING == "size=${SLOT}x$SLOT colours=#C0C0C0,$(band "$n") text=$text" ||
     $READING == "size=${SLOT}x$SLOT colours=$(band "$n"),#C0C0C0 text=$text" ]] ||
    bad+=" $text:[$READING]"
done
check "counts from <1 to $LAST showed in $BAR as the ${SLOT}-px picture${bad:+; not:$bad}" \
  test -z "$bad"
