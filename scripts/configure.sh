#!/usr/bin/env bash
# Configures build/, the folder the run, test and gallery commands share: optimised, without debug information,
# each target's sources compiled in batches (a cold build of everything costs about a third of a debug build's CPU
# time), the tests' own sources at -O1 (a quarter less of their compile time than at -O2). Configures only when the
# folder is new or was configured otherwise; ninja itself configures again when a CMake file changes. A developer's
# own build (DEVELOPING.md) keeps debug information.
set -euo pipefail
cd "$(dirname "$0")/.."
settings=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_DEBUG_INFO=OFF -DKORVEL_UNITY_BUILD=ON
  -DKORVEL_TEST_COMPILE_OPTIONS=-O1)
stamp=build/korvel-configured-with
if [ -f build/build.ninja ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${settings[*]}" ]; then
  exit 0
fi
cmake -S . -B build -G Ninja "${settings[@]}"
printf '%s' "${settings[*]}" >"$stamp"
