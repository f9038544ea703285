#!/usr/bin/env bash
# Builds the client and starts it (under xvfb-run where no display exists).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target Korvel
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a build/client/src/Korvel "$@"
fi
exec build/client/src/Korvel "$@"
