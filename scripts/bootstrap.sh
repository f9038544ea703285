#!/usr/bin/env bash
# Installs every build and test dependency on Debian 12. Idempotent: does nothing when all is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git ca-certificates python3 clang-format-14
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webchannel-dev qt6-svg-dev qt6-tools-dev qt6-l10n-tools
  libqt6svg6 libqt6opengl6-dev libgl-dev
  qcoro-qt6-dev nlohmann-json3-dev libyaml-cpp-dev libsqlitecpp-dev libsqlite3-dev libssl-dev
  libqscintilla2-qt6-dev libqrencode-dev libboost1.81-dev
  libmd4c-dev libmd4c-html0-dev zlib1g-dev fonts-jetbrains-mono woff2 fonts-noto-color-emoji fonts-noto-cjk unicode-data
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev lld-16
  xvfb xauth
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# npm ships with some Node.js builds; only ask apt for it when it is absent.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
