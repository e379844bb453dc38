#!/bin/bash
# The icon a StatusNotifierItem host gets: IconPixmap offers every size a
# host's slot takes at the desktop scales (16 to 96 px), each drawn for
# itself: exactly two colours, the icon's light grey and the count's, and
# the counter reader finds the count in each. Checked at every count from
# "<1" to 100 (the clock moved on with libfaketime, one minute a step).
#   sni_sizes.sh TARMOLIN XPROBE DIRWATCH READCOUNT
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sni_lib.sh"
sni_own_bus "$@"
e2e_init "$@"
READCOUNT=${E2E_ARGS[0]:-}
[[ -x $READCOUNT ]] || fail "e2e_readcount not built"
SIZES="16 19 20 22 23 24 25 27 28 29 30 32 33 34 35 36 38 39 40 42 44 47 48 50 55 56 57 60 64 66 72 80 96"

need_faketime
start_x
start_sni_host
# A clock that stands still between steps: reading 33 pictures a step is
# slow, and a running clock would add ticks of its own.
still_clock "$WORK/clock"
start_app "LD_PRELOAD=$FAKETIME_LIB" "FAKETIME_TIMESTAMP_FILE=$CLOCK" FAKETIME_NO_CACHE=1 \
  "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
find_item

# offered: every picture of IconPixmap as $WORK/offered-SIZE.ppm (plain
# PPM); prints the sizes, in the order offered.
offered() {
  rm -f "$WORK"/offered-*.ppm
  item_get IconPixmap | awk -v dir="$WORK" '
    function hex(h) {
      h = tolower(substr(h, 3))
      return (index("0123456789abcdef", substr(h, 1, 1)) - 1) * 16 + \
             index("0123456789abcdef", substr(h, 2, 1)) - 1
    }
    {
      line = $0
      # Only the first picture of the list names its type ("byte").
      while (match(line, /\([0-9]+, [0-9]+, \[(byte )?[^]]*\]/)) {
        s = substr(line, RSTART, RLENGTH)
        line = substr(line, RSTART + RLENGTH)
        split(s, head, /[(,]/)
        w = head[2] + 0; h = head[3] + 0
        sub(/.*\[(byte )?/, "", s); sub(/\]$/, "", s)
        n = split(s, b, /, /)
        if (n != w * h * 4) continue
        out = dir "/offered-" w ".ppm"
        printf "P3\n%d %d\n255\n", w, h > out
        for (i = 1; i + 3 <= n; i += 4)
          printf "%d %d %d\n", hex(b[i + 1]), hex(b[i + 2]), hex(b[i + 3]) > out
        close(out)
        printf "%s%d", (sizes == "" ? "" : " "), w
        sizes = 1
      }
    }'
}
declare -A READINGS
offers_count() {  # offers_count TEXT: every size offered reads TEXT (READINGS)
  local got s
  got=$(offered) || return 1
  [[ $got == "$SIZES" ]] || return 1
  for s in $SIZES; do
    READINGS[$s]=$("$READCOUNT" "$WORK/offered-$s.ppm")
    [[ ${READINGS[$s]} == *" text=$1" ]] || return 1
  done
}
LAST=100
bad=""
for ((n = 0; n <= LAST; n++)); do
  text=$n ink="#008000"
  ((n > 0)) || text="<1"
  ((n + 1 <= 60)) || ink="#FF00FF"
  ((n + 1 < 90)) || ink="#800000"
  ((n == 0)) || clock_at_minute "$n"
  # Asking for the icon also wakes the program, which finds its timer due.
  await "the item to offer $text at every size ($SIZES)" "$E2E_WAIT" offers_count "$text"
  for s in $SIZES; do
    reading=${READINGS[$s]}
    [[ $reading == "size=${s}x$s colours=#C0C0C0,$ink text=$text" ||
       $reading == "size=${s}x$s colours=$ink,#C0C0C0 text=$text" ]] || bad+=" [$reading]"
  done
done
check "every count from <1 to $LAST at every size in only its two colours${bad:+; not:$bad}" \
  test -z "$bad"
