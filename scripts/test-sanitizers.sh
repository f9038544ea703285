#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer and runs them: any report fails the run.
#   scripts/test-sanitizers.sh [--below-ui] [<test folder>...]   e.g. client/tests/base helper/tests
# Default: every test folder. --below-ui: only the libraries below the UI and their tests, with the helper's (what
# CI runs, to keep a cold build inside its time). The build lives in build-sanitizers (KORVEL_SANITIZER_BUILD
# overrides it); KORVEL_JOBS caps the parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh

build=${KORVEL_SANITIZER_BUILD:-build-sanitizers}
jobs=${KORVEL_JOBS:-$(nproc)}
ui_libraries=" ui navigation richtext widgets "

below_ui=false
if [ "${1:-}" = "--below-ui" ]; then
  below_ui=true
  shift
fi

if [ $# -gt 0 ]; then
  suites=("$@")
else
  suites=(helper/tests)
  for list in $(cd client/tests && find . -mindepth 2 -name CMakeLists.txt | sort); do
    dir=${list#./}
    dir=${dir%/CMakeLists.txt}
    if $below_ui; then
      case "$ui_libraries" in *" ${dir%%/*} "*) continue ;; esac
    fi
    suites+=("client/tests/$dir")
  done
fi

# The build runs the test executables to list their cases, so the options apply from here on. Third-party
# findings are suppressed in scripts/sanitizers/, each with its reason.
supp="$PWD/scripts/sanitizers"
export ASAN_OPTIONS=detect_leaks=1:strict_init_order=1:suppressions=$supp/asan.supp
export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp

# QuickJS, the only C in the build, is a pinned third-party engine that relies on behaviour UBSan reports (shifts
# of negative values, arithmetic on null pointers); it gets AddressSanitizer only. Warnings are the normal
# build's business: GCC warns about some code it instruments. -O1 -g1 (line tables, enough for the reports' stack
# traces) compiles instrumented code far faster than -O2 -g (2.7 times for the helper's HTTP server).
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_BUILD_BENCH=OFF -DKORVEL_WERROR=OFF \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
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
