#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine, builds with the sanitizers in build-test/, and runs
# every test and the style checks. Extra arguments go to ctest (for example -LE process).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
# The tests have a private runtime folder in build-test/ (tests/support/TestEnvironment.cpp).
cd build-test
ctest --output-on-failure --timeout 300 --parallel "$(nproc)" "$@"
