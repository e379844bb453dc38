#!/bin/bash
# Builds the Windows program for 32-bit (the reference) and 64-bit Windows
# with mingw-w64 and runs every test of both under Wine.
#
#   scripts/test-windows.sh [BUILD_ROOT]
#
# Build folders: BUILD_ROOT/build-win32 and BUILD_ROOT/build-win64
# (BUILD_ROOT defaults to the checkout). Exits non-zero if anything fails.
set -u
. "$(dirname "$0")/lib.sh"

ROOT=$TARMOLIN_ROOT
BUILD_ROOT=${1:-$ROOT}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# Each build runs its tests in a Wine prefix of its own, under its folder.
unset DISPLAY WINEPREFIX WINEARCH

status=0
summary=""

run_arch() {
  local name=$1 dir="$BUILD_ROOT/build-$1" unexpected
  arch_info "$name" || return 1
  echo "==== $name: configure"
  mkdir -p "$dir"
  if ! cmake -S "$ROOT" -B "$dir" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$ARCH_TOOLCHAIN" -DTARMOLIN_WERROR=ON >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"
    return 1
  fi
  echo "==== $name: build"
  cmake --build "$dir" -j "$JOBS" || return 1

  echo "==== $name: imports of tarmolin.exe"
  "$ARCH_OBJDUMP" -p "$dir/tarmolin.exe" | grep 'DLL Name'
  # Only the system's own DLLs: the compiler runtime is linked in.
  unexpected=$("$ARCH_OBJDUMP" -p "$dir/tarmolin.exe" | sed -n 's/.*DLL Name: //p' |
    grep -viE '^(gdi32|kernel32|msvcrt|shell32|user32|comctl32|advapi32)\.dll$')
  if [ -n "$unexpected" ]; then
    echo "$name: tarmolin.exe imports non-system DLLs: $unexpected" >&2
    return 1
  fi
  ls -l "$dir/tarmolin.exe" "$dir/h.dat"

  echo "==== $name: tests under Wine"
  (cd "$dir" && ctest --output-on-failure --timeout 600) || return 1
}

for arch in $WINDOWS_ARCHES; do
  if run_arch "$arch"; then
    summary="$summary
  $arch: ok"
  else
    summary="$summary
  $arch: FAILED"
    status=1
  fi
done

echo "==== test-windows:$summary"
exit $status
