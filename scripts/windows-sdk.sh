#!/usr/bin/env bash
# Prints the prefix of the prebuilt MinGW SDK (Qt and every library the client needs, built for Windows x64), unpacking
# it first when needed. The tarball is checked against its SHA256SUMS, then unpacked once into a cache folder named by
# its digest; a later call finds the folder and only prints it.
#   KORVEL_WINDOWS_SDK_DIR  the folder with the tarball and SHA256SUMS (default: ../shared/windows-sdk)
#   KORVEL_WINDOWS_SDK_CACHE  where unpacked SDKs are kept (default: ~/.cache/korvel)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sdk_dir=${KORVEL_WINDOWS_SDK_DIR:-$root/../shared/windows-sdk}
cache=${KORVEL_WINDOWS_SDK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvel}

sums=$sdk_dir/SHA256SUMS
if [ ! -f "$sums" ]; then
  echo "windows-sdk: $sums is missing" >&2
  exit 1
fi
line=$(grep -E '^[0-9a-f]{64}  korvel-mingw-sdk-[^/]+\.tar\.xz$' "$sums" | head -1 || true)
if [ -z "$line" ]; then
  echo "windows-sdk: $sums names no SDK tarball" >&2
  exit 1
fi
digest=${line%%  *}
tarball=${line#*  }
name=${tarball%.tar.xz}
prefix=$cache/$digest/$name
if [ -f "$prefix/toolchain.cmake" ] && [ -f "$cache/$digest/.complete" ]; then
  echo "$prefix"
  exit 0
fi

if [ ! -f "$sdk_dir/$tarball" ]; then
  echo "windows-sdk: $sdk_dir/$tarball is missing" >&2
  exit 1
fi
if ! (cd "$sdk_dir" && echo "$line" | sha256sum --check --status); then
  echo "windows-sdk: $sdk_dir/$tarball does not match its SHA-256 in $sums" >&2
  exit 1
fi
mkdir -p "$cache"
# Unpacked beside its final place, then moved in whole: an interrupted unpack leaves nothing that looks usable.
work=$(mktemp -d "$cache/.unpack.XXXXXX")
trap 'rm -rf "$work"' EXIT
tar -xJf "$sdk_dir/$tarball" -C "$work"
if [ ! -f "$work/$name/toolchain.cmake" ]; then
  echo "windows-sdk: $tarball holds no $name/toolchain.cmake" >&2
  exit 1
fi
touch "$work/.complete"
rm -rf "${cache:?}/$digest"
mv "$work" "$cache/$digest"
trap - EXIT
echo "$prefix"
