#!/usr/bin/env bash
# Lists our own C/C++ files that differ from .clang-format and fails when there is any.
#   scripts/check-format.sh            every file under client/, helper/, testing/, bench/ and fuzz/
#   scripts/check-format.sh --changed [<rev>]   only files changed since <rev> (default HEAD), new files included
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/clang-format-files.sh
if [ "${1:-}" = --changed ]; then
  files=$(korvel_format_files "${2:-HEAD}")
else
  files=$(korvel_format_files)
fi
# clang-format names each differing file in its warnings, "<file>:<line>:<column>: error: ..."; each batch sifts
# its own output so that parallel batches do not interleave within a line.
differ=$(printf '%s\n' "$files" | { grep . || true; } | xargs -r -d '\n' -n 25 -P "$(nproc)" sh -c \
  '"$0" --dry-run -Werror --ferror-limit=1 --style=file "$@" 2>&1 >/dev/null |
   sed -n "s/^\(.*\):[0-9]*:[0-9]*: error: .*clang-format-violations.*/\1/p"' "$KORVEL_CLANG_FORMAT" | sort -u)
if [ -n "$differ" ]; then
  echo "These files differ from .clang-format (scripts/format.sh <file>... formats them):"
  printf '%s\n' "$differ" | sed 's/^/  /'
  exit 1
fi
echo "format: $(printf '%s\n' "$files" | grep -c . || true) files match .clang-format"
