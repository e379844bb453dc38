#!/bin/bash
# Installs what building and running need when something is missing
# (scripts/install-deps.sh --run, or --run-headless without a display; it
# prints what it installs), builds the program and starts the counter.
#   With a display ($DISPLAY set): runs build/tarmolin on it.
#   Without one: starts a virtual X server (Xvfb) with a tray (trayer),
#   docks the counter there, saves an enlarged picture of the tray to
#   build/tray-screenshot.png (refreshed every minute as the count grows) and
#   runs until Ctrl-C, which closes the program cleanly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
if command -v dpkg-query >/dev/null; then
  deps=--run
  [[ -n ${DISPLAY:-} ]] || deps=--run-headless
  sh "$root/scripts/install-deps.sh" "$deps"
fi
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [[ ! -f $build/CMakeCache.txt ]]; then
  # Only the program: the tests' libraries come with scripts/test.sh,
  # which turns them on in this same build.
  cmake -S "$root" -B "$build" "${generator[@]}" -DTARMOLIN_TESTS=OFF
else
  cmake -S "$root" -B "$build" >/dev/null
fi
cmake --build "$build" --target tarmolin

if [[ -n ${DISPLAY:-} ]]; then
  exec "$build/tarmolin"
fi

for tool in Xvfb trayer xwininfo import convert; do
  command -v "$tool" >/dev/null || {
    echo "run.sh: no display and no $tool; install it (scripts/install-deps.sh --run-headless)" >&2
    exit 1
  }
done

# Each helper in a process group of its own, so that Ctrl-C reaches only
# this script, which then closes them in order: the counter still has its
# display and tray while it takes its icon away.
set -m
work=$(mktemp -d "${TMPDIR:-/tmp}/tarmolin-run.XXXXXX")
shot=$build/tray-screenshot.png
xvfb="" trayer="" app="" sleeper=""
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  # The program first (SIGTERM runs its normal shutdown), then the tray and
  # the server it needs.
  if [[ -n $app ]] && kill -0 "$app" 2>/dev/null; then
    kill -TERM "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null && echo "run.sh: counter closed" || echo "run.sh: counter ended with status $?"
  fi
  for pid in $sleeper $trayer $xvfb; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 0' INT TERM

poll() {  # poll SECONDS COMMAND...: up to SECONDS for the command to succeed
  local tries=$(($1 * 10))
  shift
  while ((tries-- > 0)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb=$!
poll 15 test -s "$work/display" || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

panel() { xwininfo -root -children 2>/dev/null | awk '/"panel": \("panel" "trayer"\)/ {print $1; exit}'; }
trayer --edge top --align right --widthtype pixel --width 200 --height 40 \
  --SetDockType false >"$work/trayer.log" 2>&1 &
trayer=$!
poll 15 eval '[[ -n $(panel) ]]' || { echo "run.sh: trayer did not start" >&2; exit 1; }

# The tray here is trayer's XEmbed one: no session bus (and none launched
# on this display), a private runtime folder.
mkdir -m 700 "$work/run"
DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus XDG_RUNTIME_DIR=$work/run \
  "$build/tarmolin" &
app=$!

icon() { xwininfo -id "$(panel)" -tree 2>/dev/null | awk '/"tarmolin": \("tarmolin" "tarmolin"\)/ {print $1; exit}'; }
poll 15 eval '[[ -n $(icon) ]]' || { echo "run.sh: the counter did not dock" >&2; exit 1; }

snap() {
  local id x y w h
  id=$(icon)
  [[ -n $id ]] || return 1
  read -r x y w h < <(xwininfo -id "$id" | awk -F: '
    /Absolute upper-left X/ {x = $2} /Absolute upper-left Y/ {y = $2}
    /Width:/ {w = $2} /Height:/ {h = $2} END {print x + 0, y + 0, w + 0, h + 0}')
  import -window root "$work/root.png" &&
    convert "$work/root.png" -crop "${w}x${h}+${x}+${y}" +repage \
      -filter point -scale 800% "$shot.tmp.png" &&
    mv "$shot.tmp.png" "$shot"
}
sleep 1  # let the docked icon paint its first count
snap
echo "run.sh: the counter runs docked in trayer on the virtual display $DISPLAY"
echo "run.sh: tray picture (8x): $shot (refreshed every minute)"
echo "run.sh: press Ctrl-C to close it"
status=0
while :; do
  sleep 60 &
  sleeper=$!
  # Whichever comes first: the minute, or the counter ending by itself
  # ("Zamknij program").
  ended=""
  wait -n -p ended "$app" "$sleeper" && status=0 || status=$?
  if [[ $ended == "$app" ]]; then break; fi
  snap || true
done
kill "$sleeper" 2>/dev/null || true
app="" sleeper=""
echo "run.sh: the counter ended by itself (status $status)"
exit "$status"
