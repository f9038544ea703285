#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer, UndefinedBehaviorSanitizer) and runs each for
# a bounded time from its committed seeds:
#   scripts/fuzz.sh [seconds] [target...]     e.g. scripts/fuzz.sh 600 records core_pipe
# Default: 30 s for every target. The build (clang, scripts/sanitizers/configure.sh) is the one
# scripts/test-sanitizers.sh uses, so the libraries compile once for both; it lives in build-sanitizers
# (KORVEL_FUZZ_BUILD overrides it). KORVEL_JOBS caps the build's parallel jobs (default: all cores),
# KORVEL_FUZZ_JOBS how many targets run at once (default 1).
# Inputs a run finds go to <build>/fuzz-runs/<target>/, never into the committed seeds; a failing input is kept as
# <build>/fuzz-runs/<target>-crash-* (add it to fuzz/corpus/<target>/ once the fault is mended).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh

seconds=${1:-30}
shift || true
build=${KORVEL_FUZZ_BUILD:-build-sanitizers}
jobs=${KORVEL_JOBS:-$(nproc)}
parallel=${KORVEL_FUZZ_JOBS:-1}

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for dir in fuzz/corpus/*/; do
    targets+=("$(basename "$dir")")
  done
fi

./scripts/sanitizers/configure.sh "$build"
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

source scripts/sanitizers/options.sh
export QT_QPA_PLATFORM=offscreen

runs="$build/fuzz-runs"
mkdir -p "$runs"

# One target: new inputs into its scratch folder, the committed seeds read only. -timeout and -rss_limit_mb make a
# hang or a runaway allocation a failure like a crash.
run_target() {
  local target=$1 seconds=$2 build=$3 runs=$4
  local dict=()
  if [ -f "fuzz/$target.dict" ]; then dict=("-dict=fuzz/$target.dict"); fi
  mkdir -p "$runs/$target"
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$runs/$target-" "${dict[@]}" \
      "$runs/$target" "fuzz/corpus/$target" >"$runs/$target.log" 2>&1; then
    echo "fuzz: $target passed ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$runs/$target.log" \
      | grep -o '[0-9]*$') runs in $seconds s)"
  else
    echo "fuzz: $target FAILED, see $runs/$target.log"
    tail -n 40 "$runs/$target.log"
    return 1
  fi
}
export -f run_target

status=0
printf '%s\n' "${targets[@]}" \
  | xargs -P "$parallel" -I{} bash -c 'run_target "$@"' _ {} "$seconds" "$build" "$runs" || status=1
if [ $status -ne 0 ]; then
  echo "fuzz: failures above"
  exit 1
fi
echo "fuzz: ${#targets[@]} targets passed"
