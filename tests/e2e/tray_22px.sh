#!/bin/bash
# The icon in a 22-pixel tray (trayer, as Xfce, LXQt and Plasma size their
# trays), grabbed from the screen: the picture drawn for 22 px, never a
# scaled 32-px one. At every count from <1 to 120 (the clock moved on one
# minute at a time with libfaketime, so each step is one tick) the docked
# icon holds exactly two colours, the icon's light grey and the count's
# band colour, and the counter reader finds exactly the count's digits in
# it: none cut, none run together, none blurred.
#   tray_22px.sh TARMOLIN XPROBE DIRWATCH READCOUNT
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
READCOUNT=${E2E_ARGS[0]:-}
[[ -x $READCOUNT ]] || fail "e2e_readcount not built"
LAST=120

need_faketime
start_x
TRAYER_HEIGHT=24 start_tray
start_app_on_clock
await "the icon to dock in trayer's panel" "$E2E_WAIT" is_docked
geometry "$(docked_icon)"
check "the tray's slot is 22 x 22 (got ${GW}x${GH})" test "${GW}x${GH}" = 22x22
icon_centre

# reading: what the reader makes of the docked icon now.
reading() {
  local icon
  icon=$(docked_icon)
  [[ -n $icon ]] || return 1
  snapshot "$icon" "$WORK/icon.png"
  convert "$WORK/icon.png" ppm:"$WORK/icon.ppm"
  READING=$("$READCOUNT" "$WORK/icon.ppm")
}
# The program sleeps until its timer's time in real seconds: a pointer
# moving over the icon wakes it to find the moved clock's timer due.
NUDGE=0
shows() {  # shows TEXT
  NUDGE=$((1 - NUDGE))
  xdotool mousemove "$((CX + NUDGE))" "$CY"
  reading && [[ $READING == *" text=$1" ]]
}
band() {  # band COUNT: the colour of the count shown, one minute ahead
  local next=$(($1 + 1))
  if ((next <= 60)); then echo "#008000"; elif ((next < 90)); then echo "#FF00FF"; else echo "#800000"; fi
}
bad=""
for ((n = 0; n <= LAST; n++)); do
  ((n == 0)) || echo "+$((n * 60))" >"$CLOCK"
  text=$n
  ((n > 0)) || text="<1"
  if ! wait_for "$E2E_WAIT" shows "$text"; then
    fail "count $text: the docked icon reads: $READING (kept in $WORK/icon.png)"
  fi
  [[ $READING == "size=22x22 colours=#C0C0C0,$(band "$n") text=$text" ]] ||
    bad+=" $text:[$READING]"
  if ((n == 0 || n == 42 || n == 75 || n == 100 || n == LAST)); then
    cp "$WORK/icon.png" "$WORK/icon-$n.png"
  fi
done
check "every count from <1 to $LAST showed in only its two colours${bad:+; not:$bad}" test -z "$bad"
note "read $((LAST + 1)) counts off the 22-px icon"
