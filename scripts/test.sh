#!/bin/bash
# Installs every dependency from Debian's packages, builds everything and
# runs every test: the Linux build (unit, backend and end-to-end tests in a
# virtual X server) and the Windows builds under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

echo "== Linux build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARMOLIN_TESTS=ON
cmake --build build
ctest --test-dir build --output-on-failure --timeout 300

if [ -f scripts/test-windows.sh ]; then
  echo "== Windows builds (mingw-w64, Wine)"
  bash scripts/test-windows.sh
  echo "== Windows packages (zip, installer) under Wine"
  bash scripts/package-windows.sh --test
fi
