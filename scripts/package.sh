#!/usr/bin/env bash
# Builds the Debian package quillon_<version>_<architecture>.deb in build-package/: a release
# build without the tests, installed under /usr by cpack, its dependencies found by
# dpkg-shlibdeps. Installs the Debian packages that building it needs when they are missing.
# Usage: scripts/package.sh [build folder]   (default: build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

build=${1:-build-package}
install_packages package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
rm -f "$build"/quillon_*.deb
(cd "$build" && cpack -G DEB)
echo "Built: $(ls "$build"/quillon_*.deb)"
