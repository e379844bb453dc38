#!/bin/bash
# The Linux packages, built the way distributions build them, from a clean
# export of the last commit (git archive: no build folders, no uncommitted
# changes):
#   - the Debian source package (packaging/linux/debian/ as debian/, native
#     format) and the .deb from it, with dpkg-buildpackage -us -uc;
#   - the RPM from packaging/linux/tarmolin.spec, with rpmbuild.
#
#   scripts/package-linux.sh [--out DIR] [--no-rpm] [--test]
#
# DIR defaults to out/linux. --test then checks all of it, printing the
# seconds each step takes: lintian --pedantic on the source and binary
# packages, blhc on the build log, tests/package/deb_test.sh (installs the
# .deb here, as root), the package's autopkgtest (null runner, as root), a
# second build of the Debian packages in another folder at another time
# compared byte for byte (diffoscope where they differ), rpmlint. Exits with
# the first failure.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$TARMOLIN_ROOT"

OUT=out/linux
TEST=0
RPM=1
while [ $# -gt 0 ]; do
  case $1 in
    --out) shift; OUT=${1:?} ;;
    --test) TEST=1 ;;
    --no-rpm) RPM=0 ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    *) echo "package-linux: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift
done
for tool in git dpkg-buildpackage dh; do
  command -v "$tool" >/dev/null || { echo "package-linux: '$tool' is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
VERSION=$(project_version)
[ -n "$VERSION" ] || { echo "package-linux: no version in CMakeLists.txt" >&2; exit 1; }
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "package-linux: uncommitted changes are not packaged, only the last commit" >&2
fi
# Both builds take this commit, whatever is committed meanwhile.
COMMIT=$(git rev-parse HEAD)
rm -rf "$OUT"
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

# step NAME COMMAND...: runs it, says how many seconds it took; a failure
# ends the script.
step() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@" || { echo "FAIL: package-linux: $name" >&2; exit 1; }
  echo "== $name: $((SECONDS - start)) s"
}

# export DIR: the commit's tree in DIR/tarmolin-VERSION, its debian/ in
# place. The folder itself comes from the archive too, and the copy is made
# inside the export, so times and modes are the commit's, not the umask's.
export_tree() {
  local tree=$1/tarmolin-$VERSION
  mkdir -p "$1"
  git archive --format=tar --prefix="tarmolin-$VERSION/" "$COMMIT" | tar -x -C "$1"
  cp -a "$tree/packaging/linux/debian" "$tree/debian"
}

# deb DIR: the source package and the .deb in DIR, the log in DIR/build.log.
deb() {
  local dir=$1
  export_tree "$dir"
  (cd "$dir/tarmolin-$VERSION" && dpkg-buildpackage -us -uc) >"$dir/build.log" 2>&1 \
    || { tail -30 "$dir/build.log" >&2; return 1; }
}
step "Debian source package and .deb (dpkg-buildpackage)" deb "$OUT/deb"
DEB=$OUT/deb/tarmolin_${VERSION}_$(dpkg --print-architecture).deb
# What the two builds must agree on: the source package and every .deb.
ARTEFACTS=$(cd "$OUT/deb" && ls tarmolin_"$VERSION".dsc tarmolin_"$VERSION".tar.* ./*.deb)

rpm_build() {
  local top=$OUT/rpm
  mkdir -p "$top/SOURCES"
  git archive --format=tar.gz --prefix="tarmolin-$VERSION/" -o "$top/SOURCES/tarmolin-$VERSION.tar.gz" "$COMMIT"
  # --nodeps: this is Debian, whose rpm database knows none of Fedora's
  # build dependencies; the packages they name are installed through apt.
  rpmbuild -bb --nodeps --define "_topdir $top" packaging/linux/tarmolin.spec >"$top/build.log" 2>&1 \
    || { tail -30 "$top/build.log" >&2; return 1; }
}
if [ "$RPM" = 1 ]; then
  step "RPM (rpmbuild)" rpm_build
  RPMFILE=$(ls "$OUT"/rpm/RPMS/*/tarmolin-"$VERSION"-*.rpm | grep -v debug | head -1)
fi
echo "package-linux: $DEB${RPMFILE:+, $RPMFILE}"
[ "$TEST" = 1 ] || exit 0

# An override only with its reason, a comment line, just above it.
explained_overrides() {
  local f
  for f in "$OUT/deb/tarmolin-$VERSION"/debian/{source/lintian-overrides,tarmolin.lintian-overrides}; do
    [ -f "$f" ] || continue
    awk -v f="$f" '/^#/ {why = 1; next} /^[[:space:]]*$/ {why = 0; next}
      !why {print f ": " $0; bad = 1} {why = 0} END {exit bad}' "$f" || return 1
  done
}
lint_debian() {
  explained_overrides || { echo "lintian overrides without a reason above them" >&2; return 1; }
  # Every tag, pedantic ones included, fails unless overridden with a reason.
  lintian --pedantic --fail-on error,warning,info,pedantic "$OUT/deb"/tarmolin_"$VERSION"_*.changes
}
step "lintian --pedantic (source and binary)" lint_debian
# blhc: every compiler and linker call took dpkg-buildflags' flags.
# --bindnow as the rules ask for it; PIE is checked on the program by
# hardening-check: amd64's gcc makes PIE by default, so dpkg-buildflags adds no
# -fPIE for blhc --pie to find.
step "blhc (build log)" blhc --bindnow "$OUT/deb/build.log"
step "the .deb's contents and checkers (tests/package/deb_test.sh)" bash tests/package/deb_test.sh "$DEB"

autopkgtest_null() {
  # Installs the package with the test's dependencies; removed again after.
  local status=0
  autopkgtest --output-dir "$OUT/autopkgtest" "$DEB" "$OUT/deb/tarmolin-$VERSION/" -- null \
    >"$OUT/autopkgtest.log" 2>&1 || status=$?
  dpkg -P tarmolin >/dev/null 2>&1 || true
  # The tests' own lines and the summary; all of it where one failed.
  if [ "$status" = 0 ]; then
    sed -n '/test docks: \[-/,/test docks: -*\]/p; /@@@@ summary/,$p' "$OUT/autopkgtest.log" | grep -v '^Get:\|^Fetched\|^Reading'
  else
    cat "$OUT/autopkgtest.log"
  fi
  return "$status"
}
step "autopkgtest (null runner)" autopkgtest_null

# The second build: another folder (another path length), a day and a half
# later on the clock, another time zone and umask.
second_build() {
  local other
  other=$(mktemp -d /tmp/tarmolin-repro.XXXXXXXX)
  echo "$other" >"$OUT/second-build"
  (umask 002 && TZ=Pacific/Auckland faketime -f +36h \
    bash -c "$(declare -f export_tree deb); VERSION=$VERSION COMMIT=$COMMIT; deb '$other/b'")
}
compare_builds() {
  local f other bad=0
  other=$(cat "$OUT/second-build")/b
  for f in $ARTEFACTS; do
    if cmp -s "$OUT/deb/$f" "$other/$f"; then
      echo "identical: $f ($(sha256sum <"$OUT/deb/$f" | cut -c1-16))"
    else
      echo "DIFFERS: $f" >&2
      bad=1
      if command -v diffoscope >/dev/null; then
        diffoscope --text "$OUT/$f.diffoscope.txt" "$OUT/deb/$f" "$other/$f" >/dev/null 2>&1 || true
        head -60 "$OUT/$f.diffoscope.txt" >&2
      fi
    fi
  done
  [ "$bad" = 0 ] && rm -rf "$(dirname "$other")"
  return "$bad"
}
step "second Debian build (other folder, time, zone, umask)" second_build
step "the two builds byte for byte" compare_builds

if [ "$RPM" = 1 ]; then
  lint_rpm() {
    # packaging/linux/rpmlint.toml says which messages are left out and why.
    # Warnings fail too, not only errors (rpmlint's own status).
    local out
    out=$(rpmlint -c packaging/linux/rpmlint.toml packaging/linux/tarmolin.spec "$RPMFILE" 2>&1) || { echo "$out"; return 1; }
    echo "$out" | tail -1
    ! grep -E ': [EW]: ' <<<"$out"
  }
  step "rpmlint (spec and RPM)" lint_rpm
  # The RPM carries the .deb's files, byte for byte apart from the program
  # (each distribution's own compiler flags), and rpm's own build-id links.
  same_contents() {
    local d=$OUT/contents
    rm -rf "$d" && mkdir -p "$d/deb" "$d/rpm"
    dpkg-deb -x "$DEB" "$d/deb"
    (cd "$d/rpm" && rpm2cpio "$RPMFILE" | cpio -idm --quiet)
    diff <(cd "$d/deb" && find . ! -type d | sort) \
         <(cd "$d/rpm" && find . ! -type d ! -path './usr/lib/.build-id/*' | sort) || return 1
    local f
    while read -r f; do
      case $f in ./usr/lib/tarmolin/tarmolin) continue ;; esac
      cmp "$d/deb/$f" "$d/rpm/$f" || return 1
    done < <(cd "$d/deb" && find . -type f)
    rm -rf "$d"
  }
  step "the RPM's files are the .deb's" same_contents
fi
echo "package-linux: all checks passed"
