#!/usr/bin/env bash
# Builds the Windows client with the prebuilt MinGW SDK (scripts/windows-sdk.sh): Korvel.exe, KorvelDemo.exe with the
# demo service and the stand-in core, the helper service's testbed and the client's Windows units, every source of
# ours with warnings as errors. Then runs them under wine on an X display (xvfb-run when none is given): the units,
# and the demo end to end (windows_end_to_end_tests). Prints "windows client: N passed, M failed".
#   KORVEL_WINDOWS_BUILD  the build folder (default: build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
root=$PWD
sdk=$(./scripts/windows-sdk.sh)
build=${KORVEL_WINDOWS_BUILD:-$root/build-windows}
jobs=$(nproc)

# No web views (Qt WebEngine does not build with MinGW), no benchmarks; of the client's tests only the Windows ones.
settings=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_DEBUG_INFO=OFF -DKORVEL_UNITY_BUILD=ON -DKORVEL_WERROR=ON
  -DKORVEL_WEB_VIEWS=OFF -DKORVEL_BUILD_BENCH=OFF -DKORVEL_BUILD_TESTS=ON "-DKORVEL_TEST_FOLDERS=support;windows;windows_end_to_end"
  -DKORVEL_TEST_COMPILE_OPTIONS=-O1 -DCMAKE_TOOLCHAIN_FILE="$sdk/toolchain.cmake")
stamp=$build/korvel-configured-with
if [ ! -f "$build/build.ninja" ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "${settings[*]}" ]; then
  cmake -S . -B "$build" -G Ninja "${settings[@]}" >/dev/null
  printf '%s' "${settings[*]}" >"$stamp"
fi
cmake --build "$build" -j "$jobs"

# Each folder with executables gets the SDK's DLLs and Qt's plug-ins beside them (there is no windeployqt).
for dir in "$build/client/src" "$build/demo" "$build/client/tests/windows" \
  "$build/client/tests/windows_end_to_end"; do
  "$sdk/bin/korvel-deploy.sh" "$dir"
done

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$root/scripts/windows-run.sh" "$build"
fi
exec "$root/scripts/windows-run.sh" "$build"
