#!/usr/bin/env bash
# Builds the screen gallery and renders every page offscreen, in light and dark at 420x720 and 1280x800, to
# build/gallery/<page>-<theme>-<size>.png with build/gallery/index.html beside them.
# Usage: scripts/gallery.sh [page-filter]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
./scripts/configure.sh
cmake --build build -j "$(nproc)" --target korvel_gallery
rm -rf build/gallery
QT_QPA_PLATFORM=offscreen build/testing/gallery/korvel_gallery build/gallery "${1:-}"
echo "gallery: open build/gallery/index.html"
