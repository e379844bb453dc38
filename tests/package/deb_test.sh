#!/bin/bash
# The .deb installs the program with h.dat beside it, a link on the PATH, a
# desktop entry and an autostart entry; the installed program docks and
# counts; removal leaves nothing behind.
set -euo pipefail
build=$1 dockwait=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

if dpkg-query -W -f='${Status}' tarmolin 2>/dev/null | grep -q "ok installed"; then
  fail "tarmolin is already installed on this machine; not touching it"
fi
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/tarmolin_*_*.deb | head -1)
[ -f "$deb" ] || fail "no package built"

work=$(mktemp -d)
xvfb= trayer= pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  [ -n "$trayer" ] && kill "$trayer" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  dpkg -r tarmolin >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

dpkg -i "$deb" >/dev/null || fail "dpkg -i failed"
for f in /usr/lib/tarmolin/tarmolin /usr/lib/tarmolin/h.dat /usr/share/applications/tarmolin.desktop \
         /etc/xdg/autostart/tarmolin.desktop; do
  [ -f "$f" ] || fail "missing $f"
done
[ "$(readlink -f /usr/bin/tarmolin)" = /usr/lib/tarmolin/tarmolin ] || fail "/usr/bin/tarmolin is not a link to the program"
cmp -s /usr/lib/tarmolin/h.dat "$(dirname "$0")/../../data/h.dat" || fail "installed h.dat differs"
grep -qx "Exec=tarmolin" /etc/xdg/autostart/tarmolin.desktop || fail "autostart entry does not start tarmolin"

# Started by name through the link on the PATH, from another folder.
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display")
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
trayer --edge top --align right --widthtype pixel --width 200 --height 40 --SetDockType false >"$work/trayer.log" 2>&1 & trayer=$!
for _ in $(seq 50); do xwininfo -name panel >/dev/null 2>&1 && break; sleep 0.1; done
cd "$work"
# dockwait starts it, says when it has docked and ends with its status.
"$dockwait" sh -c 'exec tarmolin 2>"$0"' "$work/stderr" >"$work/dock" & dw=$!
for _ in $(seq 100); do [ -s "$work/dock" ] && break; kill -0 "$dw" 2>/dev/null || break; sleep 0.1; done
read -r pid ms <"$work/dock" || fail "installed program did not dock (display $DISPLAY; tray: $(cat "$work/trayer.log"; xwininfo -root -tree | grep -c panel))"
echo "installed program docked after $ms ms"
sleep 0.5
[ ! -s "$work/stderr" ] || fail "installed program complained: $(cat "$work/stderr")"
! ls "$XDG_RUNTIME_DIR"/trm-*.ico >/dev/null 2>&1 || fail "icon file left between ticks: $(ls -A "$XDG_RUNTIME_DIR")"
kill -TERM "$pid"
status=0; wait "$dw" || status=$?
[ "$status" = 0 ] || fail "exit status $status after SIGTERM"
pid=

dpkg -r tarmolin >/dev/null || fail "dpkg -r failed"
for f in /usr/lib/tarmolin /usr/bin/tarmolin /usr/share/applications/tarmolin.desktop /etc/xdg/autostart/tarmolin.desktop; do
  [ ! -e "$f" ] && [ ! -L "$f" ] || fail "$f left after removal"
done
echo "1 passed, 0 failed"
