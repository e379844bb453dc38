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
. "$(dirname "$0")/lib.sh"
root=$TARMOLIN_ROOT
build=$root/build
if command -v dpkg-query >/dev/null; then
  deps=--run
  [[ -n ${DISPLAY:-} ]] || deps=--run-headless
  bash "$root/scripts/install-deps.sh" "$deps"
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
app="" sleeper=""
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  # The program first (SIGTERM runs its normal shutdown), then the tray and
  # the server it needs.
  if [[ -n $app ]] && kill -0 "$app" 2>/dev/null; then
    kill -TERM "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null && echo "run.sh: counter closed" || echo "run.sh: counter ended with status $?"
  fi
  [[ -z $sleeper ]] || kill "$sleeper" 2>/dev/null || true
  stop_started
  wait 2>/dev/null || true
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 0' INT TERM

start_xvfb "$work" || exit 1
start_trayer "$work/trayer.log" || { echo "run.sh: trayer did not start" >&2; exit 1; }

# The tray here is trayer's XEmbed one: no session bus (and none launched
# on this display), a private runtime folder.
mkdir -m 700 "$work/run"
DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus XDG_RUNTIME_DIR=$work/run \
  "$build/tarmolin" &
app=$!

wait_for 15 eval '[[ -n $(docked_icon) ]]' || { echo "run.sh: the counter did not dock" >&2; exit 1; }

snap() {
  local id x y w h
  id=$(docked_icon)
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
