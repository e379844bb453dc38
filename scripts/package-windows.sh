#!/bin/bash
# Windows packages from the mingw-w64 builds: per architecture a zip
# (tarmolin.exe, h.dat, README.txt, LICENSE.txt side by side) and a
# per-user NSIS installer, which also installs the application icon
# tarmolin.ico for its Start-menu entry, plus SHA256SUMS.
#
#   scripts/package-windows.sh [--arch win32|win64|all] [--out DIR]
#                              [--build-root ROOT] [--test]
#
# The builds are ROOT/build-win32/ and ROOT/build-win64/ (ROOT defaults to
# the checkout; configured here with the mingw toolchains when missing);
# the program target is brought up to date first, so a package always
# holds the current sources. DIR defaults to out/windows. --test then
# builds the program and the packages a second time, in a new folder at
# another time, checks that they are byte for byte the same (diffoscope
# shows where they are not), then runs tests/win32-package/test.sh on what
# was just made and exits with its status.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$TARMOLIN_ROOT"

ARCHES=$WINDOWS_ARCHES
OUT=out/windows
BUILD_ROOT=.
TEST=0
while [ $# -gt 0 ]; do
  case $1 in
    --arch) shift; ARCHES=${1:?}; [ "$ARCHES" = all ] && ARCHES=$WINDOWS_ARCHES ;;
    --out) shift; OUT=${1:?} ;;
    --build-root) shift; BUILD_ROOT=${1:?} ;;
    --test) TEST=1 ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) echo "package-windows: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift
done
for a in $ARCHES; do
  arch_info "$a" 2>/dev/null || { echo "package-windows: no architecture '$a'" >&2; exit 2; }
done
for tool in cmake ninja makensis zip rsvg-convert icotool; do
  command -v "$tool" >/dev/null || { echo "package-windows: '$tool' is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

VERSION=$(project_version)
[ -n "$VERSION" ] || { echo "package-windows: no version in CMakeLists.txt" >&2; exit 1; }
# Files, archive entries and the stripped program's header carry the time
# of the last commit (or SOURCE_DATE_EPOCH, when set), not of the
# packaging: the same build packaged again gives the same bytes.
EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}

mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

build() {  # ARCH TARGET...
  local arch=$1 dir=$BUILD_ROOT/build-$1
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    echo "package-windows: configuring $dir"
    arch_info "$arch"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ARCH_TOOLCHAIN" >/dev/null
  fi
  cmake --build "$dir" --target "$@"
}

# The application icon (data/tarmolin.svg) at the sizes Windows shows, the
# largest kept as PNG as Windows Vista and later expect; neither tool
# writes a time stamp, so the same drawing gives the same bytes.
make_ico() {
  local png=$OUT/icon-png size list=()
  mkdir -p "$png"
  for size in 16 20 24 32 40 48 64 256; do
    rsvg-convert -w "$size" -h "$size" -o "$png/$size.png" data/tarmolin.svg
    list+=("$png/$size.png")
  done
  unset 'list[-1]'
  icotool -c -o "$1" "${list[@]}" -r "$png/256.png"
  rm -rf "$png"
}

package() {
  local arch=$1 dir=$BUILD_ROOT/build-$1 stage="$OUT/stage-$1"
  local zipname="tarmolin-$VERSION-$arch.zip" setup="tarmolin-$VERSION-$arch-setup.exe"
  build "$arch" tarmolin
  rm -rf "$stage"
  mkdir -p "$stage"
  # The shipped program without its debug information; the code is the
  # one the build's tests ran.
  arch_info "$arch"
  SOURCE_DATE_EPOCH=$EPOCH "$ARCH_TRIPLE-strip" -o "$stage/tarmolin.exe" "$dir/tarmolin.exe"
  cp data/h.dat "$stage/h.dat"
  cmp -s "$stage/h.dat" "$dir/h.dat" || { echo "package-windows: $dir/h.dat differs from data/h.dat" >&2; exit 1; }
  # Notepad on older Windows wants CRLF, and a BOM to read UTF-8.
  { printf '\357\273\277'
    sed -e "s/@VERSION@/$VERSION/g" -e "s/@ARCH@/$arch/g" -e 's/$/\r/' packaging/windows/README.txt
  } >"$stage/README.txt"
  sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
  make_ico "$stage/tarmolin.ico"
  touch -d "@$EPOCH" "$stage"/*

  rm -f "$OUT/$zipname"
  (cd "$stage" && TZ=UTC zip -X -q -9 "$OUT/$zipname" tarmolin.exe h.dat README.txt LICENSE.txt)

  rm -f "$OUT/$setup"
  makensis -WX -INPUTCHARSET UTF8 -V2 -DARCH="$arch" -DVERSION="$VERSION" \
    -DSRCDIR="$stage" -DOUTFILE="$OUT/$setup" packaging/windows/tarmolin.nsi
  echo "package-windows: $OUT/$zipname, $OUT/$setup"
}

made=()
for a in $ARCHES; do
  package "$a"
  made+=("tarmolin-$VERSION-$a.zip" "tarmolin-$VERSION-$a-setup.exe")
done
(cd "$OUT" && sha256sum "${made[@]}" >SHA256SUMS)

# The same packages from a second build of the program: another folder (a
# path of another length), a day and a half later on the clock, another
# time zone; the same sources and time stamp (a commit made meanwhile
# must not count as a difference). NO_FAKE_STAT: only the clock moves;
# libfaketime would otherwise also shift the files' times as read, and
# makensis stores those.
second_build() {
  local other start=$SECONDS f bad=0
  other=$(mktemp -d /tmp/tarmolin-win-repro.XXXXXXXX)
  SOURCE_DATE_EPOCH=$EPOCH NO_FAKE_STAT=1 TZ=Pacific/Auckland faketime -f +36h bash "$TARMOLIN_ROOT/scripts/package-windows.sh" --arch "$ARCHES" --out "$other/out" --build-root "$other" >"$other/log" 2>&1 \
    || { cat "$other/log" >&2; return 1; }
  for f in "${made[@]}"; do
    if cmp -s "$OUT/$f" "$other/out/$f"; then
      echo "package-windows: identical in a second build: $f"
    else
      echo "package-windows: DIFFERS in a second build: $f" >&2
      bad=1
      command -v diffoscope >/dev/null && diffoscope --text - "$OUT/$f" "$other/out/$f" | head -60 >&2
    fi
  done
  echo "package-windows: second build and comparison: $((SECONDS - start)) s"
  ((bad == 0)) && rm -rf "$other"
  return "$bad"
}

if [ "$TEST" = 1 ]; then
  second_build || exit 1
  for a in $ARCHES; do
    # The end-to-end driver of the Win32 tests closes copies started here.
    build "$a" win32_driver
  done
  # The 32-bit package is also tried on 64-bit Windows when both were made.
  tested=$ARCHES
  case " $ARCHES " in *" win32 "*) case " $ARCHES " in *" win64 "*) tested="$ARCHES wow64" ;; esac ;; esac
  exec bash tests/win32-package/test.sh --dist "$OUT" --version "$VERSION" --arch "$tested"
fi
