#!/usr/bin/env bash
# Builds the tests below the UI with AddressSanitizer and UndefinedBehaviorSanitizer and runs them: any report
# fails the run. The UI libraries' tests and the benchmarks are left out to keep CI well inside its time.
#   scripts/test-sanitizers.sh [<test folder>...]   e.g. client/tests/base helper/tests; default: all below the UI
# The build lives in build-sanitizers (KORVEL_SANITIZER_BUILD overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh

build=${KORVEL_SANITIZER_BUILD:-build-sanitizers}
jobs=$(nproc)
ui_libraries=" material navigation richtext ui "

if [ $# -gt 0 ]; then
  suites=("$@")
else
  suites=(helper/tests)
  for list in $(cd client/tests && find . -mindepth 2 -name CMakeLists.txt | sort); do
    dir=${list#./}
    dir=${dir%/CMakeLists.txt}
    case "$ui_libraries" in *" ${dir%%/*} "*) continue ;; esac
    suites+=("client/tests/$dir")
  done
fi

# The build runs the test executables to list their cases, so the options apply from here on.
export ASAN_OPTIONS=detect_leaks=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# QuickJS, the only C in the build, is a pinned third-party engine that relies on behaviour UBSan reports (shifts
# of negative values, arithmetic on null pointers); it gets AddressSanitizer only. Warnings are the normal
# build's business: GCC warns about some code it instruments.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_BUILD_BENCH=OFF -DKORVEL_WERROR=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=address -fno-omit-frame-pointer" \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$build" -j "$jobs" --target "${suites[@]/%//all}"

failed=()
for suite in "${suites[@]}"; do
  ctest --test-dir "$build/$suite" -j "$jobs" --output-on-failure --timeout 600 || failed+=("$suite")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "sanitizers: failures in ${failed[*]}"
  exit 1
fi
echo "sanitizers: ${#suites[@]} test folders passed"
