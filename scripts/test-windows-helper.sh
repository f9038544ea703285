#!/usr/bin/env bash
# Compiles the client's Qt-free Windows sources with MinGW-w64, then builds the helper service for Windows and tests
# it under wine in a fresh prefix: the helper's test suite, then the real service installed from
# "C:\Program Files\Korvel": install and the user it records, /ping, /start with the stand-in core built for
# Windows, /logs, /stop, a service that serves another user, a reinstall over the running service, uninstall, and
# the failures a person meets (a second uninstall, a console start, a taken port). After the helper's suite, the client's platform calls run under wine as well
# (korvel_platform_win32_test).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh

root=$PWD
toolchain=$root/cmake/toolchains/mingw-w64-x86_64.cmake
# The client's Windows sources that need no Qt; the platform's console test among them runs below.
cmake -S cmake/win32_client -B "$root/build-windows-client" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" >/dev/null
cmake --build "$root/build-windows-client" -j "$(nproc)"

build=$root/build-windows-helper
# A release build needs the digest of the core it ships. The KorvelHelperService built here with a digest no core
# has is only compiled; the one installed below is the testbed's, which trusts the stand-in core.
cmake -S helper -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_CORE_SHA256="$(printf '0%.0s' {1..64})" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" >/dev/null
cmake --build "$build" -j "$(nproc)"

source "$root/scripts/wine-prefix.sh"

passed=0
failed=0
check() { # check <description> <expected> <actual>
  if [ "$2" = "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED: %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
  fi
}

echo "== helper tests under wine"
suite_log=$(mktemp)
set +e
(cd "$build/tests" && wine helper_tests.exe) >"$suite_log" 2>&1
suite_status=$?
set -e
tr -d '\r' <"$suite_log"
suite_passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$suite_log")
suite_failed=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$suite_log")
passed=$((passed + ${suite_passed:-0}))
failed=$((failed + ${suite_failed:-0}))
if [ "$suite_status" -ne 0 ] && [ -z "$suite_failed" ]; then failed=$((failed + 1)); fi
rm -f "$suite_log"

echo "== the client's platform calls under wine"
platform_log=$(mktemp)
set +e
(cd "$root/build-windows-client" && wine korvel_platform_win32_test.exe) >"$platform_log" 2>&1
platform_status=$?
set -e
tr -d '\r' <"$platform_log"
platform_counts=$(tr -d '\r' <"$platform_log" | sed -n 's/^platform win32: \([0-9]*\) passed, \([0-9]*\) failed$/\1 \2/p')
platform_counts=${platform_counts:-0 1} # no summary: it broke off
passed=$((passed + ${platform_counts%% *}))
failed=$((failed + ${platform_counts##* }))
if [ "$platform_status" -ne 0 ] && [ "${platform_counts##* }" = "0" ]; then failed=$((failed + 1)); fi
rm -f "$platform_log"

echo "== the Windows service"
install_dir="$WINEPREFIX/drive_c/Program Files/Korvel"
mkdir -p "$install_dir"
cp "$build"/helper-testbed/*.exe "$install_dir/"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
echo "$port" > "$install_dir/helper-port.txt"
digest=$(sha256sum "$install_dir/KorvelCore.exe" | cut -d' ' -f1)
session=0123456789abcdef0123456789abcdef
# The pipe's id is not the session id: the helper keeps that off the core's command line.
pipe_id=fedcba9876543210fedcba9876543210
start_body="{\"address\":\"\\\\\\\\.\\\\pipe\\\\KorvelCore_$pipe_id\",\"sessionId\":\"$session\"}"

helper() { (cd "$install_dir" && wine KorvelHelperService.exe "$@" 2>&1 | tr -d '\r'; exit "${PIPESTATUS[0]}"); }
# The installed client's requests: the probe lies beside the helper as Korvel.exe. Prints status, protocol, body.
client() { (cd "$install_dir" && timeout 60 wine Korvel.exe "$port" "$@" 2>/dev/null | tr -d '\r' | paste -sd'|') || true; }

set +e
out=$(helper install); status=$?
set -e
check "install succeeds silently" "0:" "$status:$out"
image=$(wine reg query 'HKLM\System\CurrentControlSet\Services\KorvelHelperService' /v ImagePath | tr -d '\r' \
  | sed -n 's/.*REG_[A-Z_]*SZ *//p')
check "the service command line is the quoted helper path" '"C:\Program Files\Korvel\KorvelHelperService.exe"' "$image"
parameters='HKLM\System\CurrentControlSet\Services\KorvelHelperService\Parameters'
account=$(wine reg query "$parameters" /v ClientAccount | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
check "install records the installing user's SID" "S-1-5-21-N" "$(echo "$account" | sed -E 's/^S-1-5-21(-[0-9]+)+$/S-1-5-21-N/')"
check "/ping answers the helper path with the protocol header" \
  '200|6|C:\Program Files\Korvel\KorvelHelperService.exe' "$(client GET "/ping?coreSha256=$digest")"
check "/ping with another digest" '409|6|{"code":"coreSha256Mismatch","message":"Core SHA256 mismatch"}' \
  "$(client GET "/ping?coreSha256=${digest^^}")"
start=$(client POST /start "$start_body")
check "/start starts the stand-in core" "200|-|{\"sessionId\":\"$session\",\"pid\":N}" \
  "$(echo "$start" | sed 's/"pid":[1-9][0-9]*/"pid":N/')"
stranger=$(python3 - "$port" "$start_body" <<'EOF'
import sys, urllib.request, urllib.error
port, body = sys.argv[1], sys.argv[2].encode()
try:
    urllib.request.urlopen(urllib.request.Request(f"http://127.0.0.1:{port}/start", data=body,
                                                  headers={"Content-Type": "application/json"}), timeout=30)
    print("accepted")
except urllib.error.HTTPError as error:
    print(error.code)
EOF
)
check "another program may not call /start" "403" "$stranger"
same_body="{\"address\":\"\\\\\\\\.\\\\pipe\\\\KorvelCore_$session\",\"sessionId\":\"$session\"}"
check "/start may not put the session id on the core's command line" \
  '400|-|{"code":"invalidRequest","message":"Core session ID must differ from the Core pipe address"}' \
  "$(client POST /start "$same_body")"
check "/logs answers the client" "200" "$(client GET /logs | cut -d'|' -f1)"
check "/stop ends the core" "200|-|{\"sessionId\":\"$session\",\"stopped\":true}" \
  "$(client POST /stop "{\"sessionId\":\"$session\"}")"
client POST /start "$start_body" >/dev/null
set +e
out=$(helper install); status=$?
set -e
check "a reinstall replaces the running service" "0:" "$status:$out"
check "the reinstalled service has no core" "200|-|{\"sessionId\":\"$session\",\"stopped\":false,\"reason\":\"notRunning\"}" \
  "$(client POST /stop "{\"sessionId\":\"$session\"}")"
# The same client of another user: the recorded account changed, the service started again on it.
wine reg add "$parameters" /v ClientAccount /t REG_SZ /d S-1-5-21-1-2-3-1001 /f >/dev/null 2>&1
wine net stop KorvelHelperService >/dev/null 2>&1 || true
wine net start KorvelHelperService >/dev/null 2>&1 || true
# Wine's net start returns once the service's process is up, before it listens (Windows waits for it to run).
for _ in $(seq 240); do
  wine sc query KorvelHelperService 2>/dev/null | tr -d '\r' | grep -q RUNNING && break
  sleep 0.25
done
refused='{"code":"forbidden","message":"the helper serves only the user it was installed for"}'
check "a helper of another user refuses the client's /ping" "403|6|$refused" "$(client GET "/ping?coreSha256=$digest")"
check "a helper of another user refuses the client's /start" "403|-|$refused" "$(client POST /start "$start_body")"
check "a helper of another user refuses the client's /logs" "403|-|$refused" "$(client GET /logs)"
set +e
out=$(helper uninstall); status=$?
set -e
check "uninstall succeeds silently" "0:" "$status:$out"
check "the service is gone" "" "$(client GET "/ping?coreSha256=$digest")"
set +e
out=$(helper uninstall); status=$?
set -e
check "uninstall without a service succeeds silently" "0:" "$status:$out"
set +e
out=$(helper); status=$?
set -e
check "a console start is no service start" "1:Error: connect to the Windows service control manager" \
  "$status:$(echo "$out" | head -1)"
out=$(python3 - "$port" "$install_dir" <<'EOF'
import socket, subprocess, sys
squatter = socket.socket()
squatter.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
squatter.bind(("127.0.0.1", int(sys.argv[1])))
squatter.listen()
result = subprocess.run(["wine", "KorvelHelperService.exe", "install"], cwd=sys.argv[2], capture_output=True,
                        text=True)
print(f"{result.returncode}:{(result.stdout + result.stderr).strip()}")
EOF
)
check "install with the port taken says which port another program holds" \
  "3:Error: helper service stopped during startup

Caused by:
    port $port on 127.0.0.1 is held by another program" "$out"
helper uninstall >/dev/null || true

echo "windows helper: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
