#!/usr/bin/env bash
# Formats our own C/C++ files (client/, helper/, testing/, bench/) in place with .clang-format; with file arguments,
# only those.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/clang-format-files.sh
if [ $# -gt 0 ]; then
  printf '%s\n' "$@"
else
  korvel_format_files
fi | xargs -r -d '\n' -n 25 -P "$(nproc)" "$KORVEL_CLANG_FORMAT" -i --style=file
