#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine, builds, and starts Quillon with the given options.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >&2
exec build/quillon "$@"
