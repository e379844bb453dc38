#!/bin/bash
# An hour and three quarters of counting in a few seconds: the program's
# clock (libfaketime) is moved on one minute at a time, so each step is
# exactly one tick, and after step N the icon shows N. The icon is read
# exactly as the tray host gets it (StatusNotifierItem pixels). Checks:
# every tick draws a new number; the colour comes from the counter after
# the tick's increase, one more than the number shown: dark green up to a
# shown 59, magenta from 60 to 88, dark red from 89; 11, 22 .. 99 show a doubled
# digit (the icon really shows the step's number); from 100 the smaller
# font, and three digits stay inside the 32 pixels.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sni_lib.sh"
sni_own_bus "$@"
e2e_init "$@"
LAST=101

need_faketime

start_x
start_sni_host
start_app_on_clock "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
find_item

# frame N: the icon after N ticks, as $WORK/frame-N.ppm.
icon_changed_from() {  # icon_changed_from PREVIOUS OUT
  item_icon "$2" && ! cmp -s "$1" "$2"
}
await "the first count" "$E2E_WAIT" item_icon "$WORK/frame-0.ppm"
for ((n = 1; n <= LAST; n++)); do
  echo "+$((n * 60))" >"$CLOCK"
  # Asking for the icon also wakes the program, which finds its timer due.
  await "tick $n to change the icon" "$E2E_WAIT" \
    icon_changed_from "$WORK/frame-$((n - 1)).ppm" "$WORK/frame-$n.ppm"
done
note "$LAST ticks drawn"
check "one more look changes nothing: one tick per minute" \
  eval 'item_icon "$WORK/again.ppm" && cmp -s "$WORK/again.ppm" "$WORK/frame-$LAST.ppm"'

# describe FRAME: "colours=<digit colours> top= bottom= left= right=" (the
# ink's bounding box); the background must be exactly the palette's light
# grey and the digits exactly one palette colour.
describe() {
  convert "$1" -depth 8 txt:- | awk '
    NR > 1 {
      split($1, xy, /[,:]/); x = xy[1] + 0; y = xy[2] + 0
      c = tolower($3)
      if (c == "#c0c0c0") next
      name = c == "#008000" ? "green" : c == "#ff00ff" ? "magenta" : c == "#800000" ? "red" : c
      if (!(name in seen)) { seen[name] = 1; list = list (list == "" ? "" : ",") name }
      if (top == "" || y < top) top = y
      if (y > bottom) bottom = y
      if (left == "" || x < left) left = x
      if (x > right) right = x
    }
    END { printf "colours=%s top=%d bottom=%d left=%d right=%d\n", list, top, bottom, left, right }'
}
field() { sed -n "s/.*\\b$2=\\([^ ]*\\).*/\\1/p" <<<"$1"; }
expected_colour() {  # of the shown number $1; the counter is then $1 + 1
  local v=$(($1 + 1))
  if ((v <= 60)); then echo green; elif ((v < 90)); then echo magenta; else echo red; fi
}

# A doubled digit repeats itself one digit width further right.
doubled() {
  convert "$1" -depth 8 txt:- | awk '
    NR > 1 {
      split($1, xy, /[,:]/)
      ink[xy[1] + 0, xy[2] + 0] = tolower($3) != "#c0c0c0"
    }
    END {
      for (s = 10; s <= 20; s++) {
        same = 1; any = 0
        for (y = 0; y < 32; y++)
          for (x = 0; x < s && x + s < 32; x++) {
            if (ink[x, y] != ink[x + s, y]) same = 0
            if (ink[x, y]) any = 1
          }
        if (same && any) { print s; exit 0 }
      }
      exit 1
    }'
}
for n in 11 22 33 44 55 66 77 88 99; do
  check "count $n shows a doubled digit" doubled "$WORK/frame-$n.ppm"
done
check "count 12 is no doubled digit" eval '! doubled "$WORK/frame-12.ppm"'

for ((n = 0; n <= LAST; n++)); do DESC[n]=$(describe "$WORK/frame-$n.ppm"); done
h99=$(($(field "${DESC[99]}" bottom) - $(field "${DESC[99]}" top)))
h100=$(($(field "${DESC[100]}" bottom) - $(field "${DESC[100]}" top)))
check "from 100 the digits are smaller ($h99 -> $h100 px high)" test "$h100" -lt "$h99"

wrong=()
for ((n = 0; n <= LAST; n++)); do
  d=${DESC[n]}
  want=$(expected_colour "$n")
  [[ $(field "$d" colours) == "$want" ]] || wrong+=("$n: $(field "$d" colours), not $want")
  # Nothing may be cut off at the icon's edges.
  if (($(field "$d" right) >= 31 || $(field "$d" bottom) >= 31 || $(field "$d" top) <= 0)); then
    wrong+=("$n: the count touches the edge ($d)")
  fi
done
if ((${#wrong[@]})); then
  for w in "${wrong[@]}"; do note "count $w"; done
  convert "$WORK"/frame-{58..62}.ppm "$WORK"/frame-{88..91}.ppm -bordercolor white -border 1 \
    +append -filter point -scale 400% "$WORK/boundaries.png" 2>/dev/null || true
  fail "${#wrong[@]} icons differ from the colour bands (see $WORK/boundaries.png)"
fi
note "ok: every count 0..$LAST in its colour band, nothing cut off"

check "the close request is sent" "$XPROBE" close T
wait_app_exit
check "the program ends with status 0 (got $APP_STATUS)" test "$APP_STATUS" -eq 0
check "no trm-$APP_PID.ico is left" test ! -e "$WORK/run/trm-$APP_PID.ico"
note "PASS count colours"
