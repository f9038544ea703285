#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer and runs them: any report fails the run.
#   scripts/test-sanitizers.sh [--below-ui] [<test folder>...]   e.g. client/tests/base helper/tests
# Default: every test folder. --below-ui: only the libraries below the UI and their tests, with the helper's (the
# set meant for CI, whose cold build must stay inside its time). The build (clang, scripts/sanitizers/configure.sh)
# is the one scripts/fuzz.sh uses, so the libraries compile once for both; it lives in build-sanitizers
# (KORVEL_SANITIZER_BUILD overrides it). KORVEL_JOBS caps the parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh

build=${KORVEL_SANITIZER_BUILD:-build-sanitizers}
jobs=${KORVEL_JOBS:-$(nproc)}
# Test folders of the UI and above it (a folder's first part, or the whole folder): the user interface, the
# screens, the shell, and the texts measured in the controls; and the Windows build's own, empty here.
ui_folders=" ui navigation richtext widgets pages webview code_editor shell l10n/fit end_to_end windows windows_end_to_end "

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
      case "$ui_folders" in *" ${dir%%/*} "* | *" $dir "*) continue ;; esac
    fi
    suites+=("client/tests/$dir")
  done
fi

# The build runs the test executables to list their cases, so the options apply from here on.
source scripts/sanitizers/options.sh
./scripts/sanitizers/configure.sh "$build"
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
