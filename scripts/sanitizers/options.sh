# The sanitizers' run-time options, sourced by scripts/test-sanitizers.sh and scripts/fuzz.sh. Any report fails:
# leaks included, and UndefinedBehaviorSanitizer halts at its first finding. Third-party findings are suppressed
# in the files beside this one, each with its reason.
supp="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export ASAN_OPTIONS=detect_leaks=1:strict_init_order=1:suppressions=$supp/asan.supp
export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp
unset supp
