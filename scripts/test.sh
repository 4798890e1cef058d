#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine, builds with the sanitizers in build-test/, and runs
# every test and the style checks. Extra arguments go to ctest (for example -LE process).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
# A private runtime folder keeps Qt quiet on the offscreen platform.
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
cd build-test
ctest --output-on-failure --timeout 300 --parallel "$(nproc)" "$@"
