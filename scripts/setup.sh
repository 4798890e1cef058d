#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures and builds.
# Usage: scripts/setup.sh run    the program alone, in build/ (no tests, no test packages)
#        scripts/setup.sh test   everything, with the sanitizers and the style checks, in build-test/
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

mode=${1:-run}
install_packages "$mode"
case "$mode" in
run)
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_TESTS=OFF
    cmake --build build --parallel "$(nproc)" --target quillon quillon_icon_files quillon_documents
    ;;
test)
    cmake -S . -B build-test -G Ninja -DQUILLON_SANITIZE=ON -DQUILLON_WERROR=ON \
        -DQUILLON_TESTS=ON -DQUILLON_STYLE_CHECKS=ON
    cmake --build build-test --parallel "$(nproc)"
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 64
    ;;
esac
