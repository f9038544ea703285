#!/usr/bin/env bash
# Configures the instrumented build that scripts/test-sanitizers.sh and scripts/fuzz.sh share: clang with
# AddressSanitizer and UndefinedBehaviorSanitizer on everything, libFuzzer's coverage on the C++ (KORVEL_FUZZ,
# fuzz/FuzzFlags.cmake), the tests and the fuzz targets side by side. The libraries compile once for both.
#   scripts/sanitizers/configure.sh <build folder>
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1

# -O1 -g1: instrumented code compiles far faster than at -O2 -g (2.7 times for the helper's HTTP server), and line
# tables are enough for the reports' stack traces (file and line). Each target's sources compile in unity batches:
# the headers are parsed once per batch, which takes more than a quarter off the cold build. Precompiled headers
# stay off (untried under these flags). The tests' own sources compile at -O0: half their compile time, which was
# most of the sanitizer step's time in CI; the code under test keeps -O1. Warnings are the normal build's business.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKORVEL_FUZZ=ON -DKORVEL_BUILD_TESTS=ON -DKORVEL_BUILD_BENCH=OFF -DKORVEL_FATAL_ASSERTS=ON -DKORVEL_WERROR=OFF \
  -DKORVEL_PCH=OFF -DKORVEL_UNITY_BUILD=ON -DKORVEL_TEST_COMPILE_OPTIONS=-O0 \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
