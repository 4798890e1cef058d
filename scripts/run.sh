#!/usr/bin/env bash
# Sets up on a Debian 12 machine what building and running need, builds the program in build/,
# and starts Quillon with the given options.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run >&2
exec build/quillon "$@"
