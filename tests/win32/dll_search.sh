#!/bin/bash
# The program limits where DLLs come from before it loads any: Wine's relay
# trace of the real tarmolin.exe shows SetDefaultDllDirectories called with
# LOAD_LIBRARY_SEARCH_SYSTEM32 (0x800), succeeding, ahead of every
# LoadLibrary.
#
#   dll_search.sh ARCH PREFIX TARMOLIN_EXE
set -u
ARCH=$1 PREFIX=$2 EXE=$3
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../scripts/wine-env.sh"
tarmolin_wine_setup "$ARCH" "$PREFIX" || exit 1

WORK=$(mktemp -d)
KEY='HKCU\Software\Wine\Debug'
at_exit 'rm -rf "$WORK"'
at_exit stop_started
at_exit wine_stop
at_exit '"$TARMOLIN_WINE" reg delete "$KEY" /v RelayInclude /f >/dev/null 2>&1'
start_xvfb "$WORK" || fail "Xvfb did not start"
wine_stop

fns=""
for dll in kernel32 kernelbase; do
  for fn in SetDefaultDllDirectories LoadLibraryA LoadLibraryW LoadLibraryExA LoadLibraryExW; do
    fns="$fns;$dll.$fn"
  done
done
"$TARMOLIN_WINE" reg add "$KEY" /v RelayInclude /d "${fns#;}" /f >/dev/null 2>&1 ||
  fail "cannot set the relay filter"
WINEDEBUG=-all,+relay "$TARMOLIN_WINE" "$EXE" 2>"$WORK/relay.log" &
STARTED_PIDS+=($!)
called() { grep -q "SetDefaultDllDirectories(00000800)" "$WORK/relay.log"; }
wait_for 30 called || fail "SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) was never called:
$(grep -m5 -E 'Call|Ret' "$WORK/relay.log")"
returned() { grep -q "Ret .*SetDefaultDllDirectories() retval=00000001" "$WORK/relay.log"; }
wait_for 10 returned || fail "SetDefaultDllDirectories did not succeed: $(grep SetDefaultDll "$WORK/relay.log")"
first=$(grep -m1 -E "Call .*(SetDefaultDllDirectories|LoadLibrary)" "$WORK/relay.log")
[[ $first == *SetDefaultDllDirectories* ]] || fail "a DLL was loaded first: $first"
echo "dll_search: PASS ($ARCH): $first"
