#!/usr/bin/env bash
# Builds everything and runs all tests through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
# Libraries depend only downward.
python3 scripts/check-layers.py
jobs=$(nproc)
./scripts/configure.sh
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300
