#!/bin/bash
# Installs every dependency from Debian's packages, builds everything and
# runs every test: the Linux build (unit, backend and end-to-end tests in a
# virtual X server) and the Windows builds under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

echo "== Linux build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARMOLIN_TESTS=ON -DTARMOLIN_WERROR=ON
cmake --build build
ctest --test-dir build --output-on-failure --timeout 300

echo "== Linux build with AddressSanitizer and UndefinedBehaviorSanitizer"
# Options and test environment: cmake/sanitize.cmake. Tests labelled
# package (none today: the packages are checked below) would install
# something on this machine, and are left out here.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARMOLIN_SANITIZE=ON -DTARMOLIN_WERROR=ON
cmake --build build-asan
rm -f build-asan/sanitizer-reports/*
status=0
ctest --test-dir build-asan --output-on-failure --timeout 300 -LE package || status=$?
# Any report fails the run, also one from a program an end-to-end test
# started.
if compgen -G 'build-asan/sanitizer-reports/*' >/dev/null; then
  cat build-asan/sanitizer-reports/* >&2
  echo "FAIL: sanitizer reports above" >&2
  status=1
fi
((status == 0)) || exit "$status"

echo "== Linux packages (Debian source package, .deb twice, RPM)"
# Builds from the last commit; installs the .deb on this machine for its
# tests and its autopkgtest, and removes it again.
bash scripts/package-linux.sh --test

if [ -f scripts/test-windows.sh ]; then
  echo "== Windows builds (mingw-w64, Wine)"
  bash scripts/test-windows.sh
  echo "== Windows packages (zip, installer) under Wine"
  bash scripts/package-windows.sh --test
fi
