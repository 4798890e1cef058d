#!/usr/bin/env bash
# Renders the main window and each page of the settings dialog to docs/*.png on Qt's offscreen
# platform, with example settings in a private temporary store.
# Usage: scripts/screenshots.sh [build folder]   (default: set up and build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
if (($# > 0)); then
    build=$1
else
    build=build
    scripts/setup.sh run >&2
fi
cmake --build "$build" --target quillon_screenshots >&2
# A private runtime folder keeps Qt quiet on the offscreen platform.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=offscreen "$build/tools/quillon_screenshots" docs
