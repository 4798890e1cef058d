#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine, builds with the sanitizers, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh -DQUILLON_SANITIZE=ON -DQUILLON_WERROR=ON -DQUILLON_TESTS=ON
# A private runtime folder keeps Qt quiet on the offscreen platform.
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
cd build
ctest --output-on-failure --timeout 300 --parallel "$(nproc)"
