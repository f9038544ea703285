# Sourced by format.sh and check-format.sh: the clang-format they run and the files they cover.
# The output of clang-format differs between major versions; the tree's style is that of version 14.
KORVEL_CLANG_FORMAT=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$KORVEL_CLANG_FORMAT" ] || ! "$KORVEL_CLANG_FORMAT" --version | grep -q 'version 14\.'; then
  echo "clang-format 14 is needed (Debian 12: apt-get install clang-format-14)" >&2
  exit 1
fi

# korvel_format_files [<rev>]: our C/C++ files, tracked and new; with <rev>, only those changed since it.
korvel_format_files() {
  local dirs=(client helper testing bench fuzz)
  if [ $# -gt 0 ]; then
    { git diff --name-only --diff-filter=d "$1" -- "${dirs[@]}"; git ls-files -o --exclude-standard -- "${dirs[@]}"; }
  else
    git ls-files -co --exclude-standard -- "${dirs[@]}"
  fi | grep -E '\.(c|cpp|h)$' | sort -u | while read -r f; do if [ -f "$f" ]; then echo "$f"; fi; done
}
