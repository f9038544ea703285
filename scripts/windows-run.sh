#!/usr/bin/env bash
# Runs the Windows build's tests under wine in a fresh prefix (scripts/test-windows.sh builds them and gives the X
# display). windows-run.sh <build folder>
set -euo pipefail
build=$1
WINEPREFIX=$(mktemp -d /tmp/korvel-wine-client.XXXXXX)
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
wine wineboot --init >/dev/null 2>&1
wineserver -w
wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f >/dev/null 2>&1
# The server otherwise ends, with every service, a few seconds after the last ordinary program.
wineserver -p
wine wineboot >/dev/null 2>&1

passed=0
failed=0
# suite <title> <folder> <exe> [arguments...]: a GoogleTest executable, its counts added to the totals.
suite() {
  local title=$1 dir=$2 exe=$3
  shift 3
  echo "== $title"
  local log status
  log=$(mktemp)
  set +e
  (cd "$dir" && timeout 1200 wine "$exe" "$@") >"$log" 2>&1
  status=$?
  set -e
  tr -d '\r' <"$log"
  local ok bad
  ok=$(tr -d '\r' <"$log" | sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p')
  bad=$(tr -d '\r' <"$log" | sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p')
  passed=$((passed + ${ok:-0}))
  failed=$((failed + ${bad:-0}))
  if [ "$status" -ne 0 ] && [ -z "$bad" ]; then
    echo "FAILED: $title ended with status $status"
    failed=$((failed + 1))
  fi
  rm -f "$log"
}

WINEQT_QPA_PLATFORM=windows suite "the client's Windows units" "$build/client/tests/windows" windows_client_tests.exe

echo "windows client: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
