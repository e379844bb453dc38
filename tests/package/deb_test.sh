#!/bin/bash
# tests/package/deb_test.sh DEB: the built .deb installs the program with
# h.dat beside it, a link on the PATH, a desktop entry, an autostart entry
# kept as a conffile, the icon, the licence and the manual page, each
# passing its own checker (desktop entries, AppStream metadata, manual
# page); the program is hardened; removal leaves nothing behind. Installs
# it on this machine (root). scripts/package-linux.sh --test runs it after
# lintian; the installed program's docking is the package's autopkgtest.
set -euo pipefail
. "$(dirname "$0")/../../scripts/lib.sh"
deb=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

if dpkg-query -W -f='${Status}' tarmolin 2>/dev/null | grep -q "ok installed"; then
  fail "tarmolin is already installed on this machine; not touching it"
fi
[ -f "$deb" ] || fail "no package $deb"
src=$TARMOLIN_ROOT

work=$(mktemp -d)
cleanup() {
  dpkg -P tarmolin >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

dpkg -i "$deb" >/dev/null || fail "dpkg -i failed"
# The packaged program is hardened as Debian's own are. Control-flow
# protection is asked of it only where the C library's start files carry it
# (Debian 12's do not, so no program linked there can have it).
command -v hardening-check >/dev/null || fail "hardening-check missing (package devscripts)"
no_cf=""
readelf -n "$(${CXX:-c++} -print-file-name=Scrt1.o)" 2>/dev/null | grep -q "IBT" || no_cf=--nocfprotection
hc=$(hardening-check $no_cf /usr/lib/tarmolin/tarmolin 2>&1) || fail "hardening-check: $hc"
for f in /usr/lib/tarmolin/tarmolin /usr/lib/tarmolin/h.dat /usr/share/applications/tarmolin.desktop \
         /etc/xdg/autostart/tarmolin.desktop; do
  [ -f "$f" ] || fail "missing $f"
done
[ "$(readlink -f /usr/bin/tarmolin)" = /usr/lib/tarmolin/tarmolin ] || fail "/usr/bin/tarmolin is not a link to the program"
cmp -s /usr/lib/tarmolin/h.dat "$src/data/h.dat" || fail "installed h.dat differs"
grep -qx "Exec=tarmolin" /etc/xdg/autostart/tarmolin.desktop || fail "autostart entry does not start tarmolin"
# LXQt starts it only once its panel (the tray) is there.
grep -qx "X-LXQt-Need-Tray=true" /etc/xdg/autostart/tarmolin.desktop || fail "autostart entry does not wait for LXQt's tray"
# GNOME shows no tray without the AppIndicator extension.
[ "$(dpkg-deb -f "$deb" Suggests)" = gnome-shell-extension-appindicator ] \
  || fail "the package does not suggest gnome-shell-extension-appindicator"
dpkg-query -W -f='${Conffiles}\n' tarmolin | grep -q "^ /etc/xdg/autostart/tarmolin.desktop " \
  || fail "autostart entry is not a conffile"

for entry in /usr/share/applications/tarmolin.desktop /etc/xdg/autostart/tarmolin.desktop; do
  out=$(desktop-file-validate "$entry" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate $entry: $out"
  grep -qx "Icon=tarmolin" "$entry" || fail "$entry names no Icon=tarmolin"
done
icons=/usr/share/icons/hicolor
cmp -s $icons/scalable/apps/tarmolin.svg "$src/data/tarmolin.svg" || fail "no scalable icon"
for png in $icons/*x*/apps/tarmolin.png; do
  size=${png#$icons/}; size=${size%%/*}
  [ "$(file -b "$png" | grep -o '[0-9]* x [0-9]*' | tr -d ' ')" = "$size" ] || fail "$png is not $size"
done
[ -f $icons/48x48/apps/tarmolin.png ] || fail "no 48x48 icon"

metainfo=/usr/share/metainfo/com.example.tarmolin.metainfo.xml
out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
grep -q '<launchable type="desktop-id">tarmolin.desktop</launchable>' "$metainfo" \
  || fail "metadata does not launch the installed desktop entry"

# The manual page renders without a single warning from man or groff.
out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
      /usr/share/man/man1/tarmolin.1.gz 2>&1 >/dev/null)
[ -z "$out" ] || fail "manual page: $out"
man -l /usr/share/man/man1/tarmolin.1.gz 2>/dev/null | grep -q "Zamknij program" || fail "manual page does not say how to stop it"

# The copyright file's licence is LICENSE's permission notice.
awk '/^License: MIT$/ {text = ""; on = 1; next}
     on {sub(/^ /, ""); if ($0 == ".") $0 = ""; text = text $0 "\n"}
     END {printf "%s", text}' /usr/share/doc/tarmolin/copyright >"$work/licence"
sed -n '/^Permission is hereby granted/,$p' "$src/LICENSE" | diff - "$work/licence" >/dev/null \
  || fail "the copyright file's licence differs from LICENSE"
zcat /usr/share/doc/tarmolin/changelog.gz | head -1 | grep -q "^tarmolin ($(dpkg-query -W -f='${Version}' tarmolin)) " \
  || fail "changelog.gz does not start with the package's version"

# Removal keeps the conffile, as Debian does (its TryExec keeps sessions
# from starting a program that is gone); purging takes it too.
dpkg -r tarmolin >/dev/null || fail "dpkg -r failed"
[ -f /etc/xdg/autostart/tarmolin.desktop ] || fail "dpkg -r removed the conffile"
grep -qx "TryExec=tarmolin" /etc/xdg/autostart/tarmolin.desktop || fail "autostart entry has no TryExec"
dpkg -P tarmolin >/dev/null || fail "dpkg -P failed"
for f in /usr/lib/tarmolin /usr/bin/tarmolin /usr/share/applications/tarmolin.desktop /etc/xdg/autostart/tarmolin.desktop \
         /usr/share/icons/hicolor/scalable/apps/tarmolin.svg /usr/share/doc/tarmolin /usr/share/man/man1/tarmolin.1.gz; do
  [ ! -e "$f" ] && [ ! -L "$f" ] || fail "$f left after removal"
done
echo "1 passed, 0 failed"
