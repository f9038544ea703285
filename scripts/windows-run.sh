#!/usr/bin/env bash
# Runs the Windows build's tests under wine in a fresh prefix (scripts/test-windows.sh builds them and gives the X
# display). windows-run.sh <build folder>
set -euo pipefail
build=$1
source "$(dirname "$0")/wine-prefix.sh"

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

# The demo end to end, installed as a user's client is: the testbed's helper service (it trusts the stand-in core's
# digest) and the stand-in core in "C:\Program Files\Korvel", the test executable beside them as Korvel.exe (the
# helper serves only that image) with its DLLs, Qt's plug-ins and the build's manifest.json; the helper on a port of
# this run's own, which the test reads from helper-port.txt too.
echo "== installing the helper service for the end to end"
install_dir="$WINEPREFIX/drive_c/Program Files/Korvel"
e2e_dir=$build/client/tests/windows_end_to_end
mkdir -p "$install_dir"
cp "$build/helper-testbed/KorvelHelperService.exe" "$build/helper-testbed/KorvelCore.exe" "$install_dir/"
cp "$e2e_dir/windows_end_to_end_tests.exe" "$install_dir/Korvel.exe"
cp "$e2e_dir"/*.dll "$install_dir/"
for plugins in platforms tls imageformats iconengines styles; do
  [ -d "$e2e_dir/$plugins" ] && cp -r "$e2e_dir/$plugins" "$install_dir/"
done
cp "$build/client/src/manifest.json" "$install_dir/"
python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' \
  >"$install_dir/helper-port.txt"
set +e
install_out=$(cd "$install_dir" && wine KorvelHelperService.exe install 2>&1 | tr -d '\r')
install_status=$?
set -e
if [ "$install_status" -eq 0 ]; then
  # A real window and tray icon (the test main's default is offscreen); the dashboard's picture stays in the build.
  # (Wine hands a program no QT_ variable of its own environment, only WINEQT_ ones, renamed.)
  screenshot=$(winepath -w "$e2e_dir/windows-dashboard.png" 2>/dev/null | tr -d '\r')
  started=$SECONDS
  WINEQT_QPA_PLATFORM=windows KORVEL_WINDOWS_SCREENSHOT=$screenshot \
    suite "the demo end to end through the helper service" "$install_dir" Korvel.exe
  echo "(the end to end took $((SECONDS - started)) s under wine)"
else
  echo "FAILED: installing the helper service: $install_out"
  failed=$((failed + 1))
fi
(cd "$install_dir" && wine KorvelHelperService.exe uninstall >/dev/null 2>&1) || true

echo "windows client: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
