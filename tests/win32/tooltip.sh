#!/bin/bash
# The tooltip the real tarmolin.exe hands the shell, read back from Wine's
# tray (docked in trayer on a private Xvfb): the first line exactly as
# always, the second the count the icon shows, in words, with the Polish
# form of "minute" its number takes. The timer is shortened so that the
# count passes several forms.
#
#   tooltip.sh ARCH PREFIX TARMOLIN_EXE DRIVER_EXE
set -u
ARCH=$1 PREFIX=$2 EXE=$3 DRIVER=$4
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../scripts/wine-env.sh"
tarmolin_wine_setup "$ARCH" "$PREFIX" || exit 1

WORK=$(mktemp -d)
at_exit 'rm -rf "$WORK"'
at_exit stop_started
at_exit wine_stop
start_xvfb "$WORK" || fail "Xvfb did not start"
wine_stop
start_trayer || fail "trayer did not start"

FIRST='Tarmolin - tyle minut twój komputer "chodzi"'
TARMOLIN_TEST_TICK_MS=150 "$TARMOLIN_WINE" "$EXE" &
at_exit '"$TARMOLIN_WINE" "$DRIVER" close >/dev/null 2>&1'

# Our tip: the tool whose text starts with the program's name.
our_tip() {
  "$TARMOLIN_WINE" "$DRIVER" tips 2>/dev/null | tr -d '\r' |
    awk -v RS='\n--\n' 'index($0, "Tarmolin") == 1 { print; exit }'
}
seen=""
highest=0
read_tip() {
  local tip first second n
  tip=$(our_tip)
  [[ -n $tip ]] || return 1
  first=$(head -n1 <<<"$tip")
  second=$(sed -n 2p <<<"$tip")
  [[ $first == "$FIRST" ]] || fail "first line: '$first'"
  [[ $(grep -c '' <<<"$tip") -eq 2 ]] || fail "not two lines: '$tip'"
  if [[ $second == "mniej niż minuta" ]]; then
    n=0
  else
    [[ $second =~ ^([1-9][0-9]*)\ (minuta|minuty|minut)$ ]] || fail "second line: '$second'"
    n=${BASH_REMATCH[1]}
    [[ ${BASH_REMATCH[2]} == "$(minute_form "$n")" ]] || fail "wrong form: '$second'"
  fi
  ((n >= highest)) || fail "the count went back: $highest, then '$second'"
  highest=$n
  [[ $seen == *"|$second|"* ]] || seen="${seen:-|}$second|"
  # Done once past the teens with each form seen.
  ((n >= 22)) && [[ $seen == *" minuty|"* && $seen == *" minut|"* ]]
}
wait_for 60 read_tip || fail "the tooltip did not pass 22 minutes with each form (seen: ${seen:-none})"
echo "tooltip: $FIRST / $seen"
echo "PASS the tooltip says the count in words"
