#!/bin/bash
# The tooltip's Polish letters reach the shell under the system code pages
# 1250 (Polish), 1252 (Western) and 932 (Japanese): Wine takes a process's
# code page from the locale it starts in, and the backend test checks what
# the shell decodes from the record.
#
#   codepages.sh ARCH PREFIX BACKEND_TESTS_EXE
set -u
ARCH=$1 PREFIX=$2 TESTS=$3
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../scripts/wine-env.sh"
tarmolin_wine_setup "$ARCH" "$PREFIX" || exit 1
unset DISPLAY
status=0
for case in pl_PL.UTF-8:1250 en_US.UTF-8:1252 ja_JP.UTF-8:932; do
  locale=${case%%:*} want=${case##*:}
  echo "== system code page $want ($locale)"
  out=$(LC_ALL=$locale TARMOLIN_SYSTEM_CODE_PAGE=$want "$TARMOLIN_WINE" "$TESTS" \
    --gtest_filter='ShellText.FaultTips*' 2>&1) || status=1
  echo "$out"
  grep -q "PASSED .* 1 test" <<<"$out" || status=1
done
wine_stop
exit $status
