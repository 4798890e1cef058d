#!/usr/bin/env bash
# Builds the Debian package quillon_<version>_<architecture>.deb in build-package/: a release
# build without the tests, hardened with the flags of Debian's own package builds, installed under
# /usr by cpack, its dependencies found by dpkg-shlibdeps; then lintian checks it, and any error
# or warning it reports fails the script. Installs the Debian packages that building and checking
# it need when they are missing.
# Usage: scripts/package.sh [build folder]   (default: build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

build=${1:-build-package}
install_packages package
# Stack protector, _FORTIFY_SOURCE (CPPFLAGS, which CMake does not read by itself), relro and
# immediate binding; the compiler makes position-independent executables by default.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1"; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF \
    -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)"
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
rm -f "$build"/quillon_*.deb
(cd "$build" && cpack -G DEB)
package=$(ls "$build"/quillon_*.deb)
echo "Built: $package"
# Informational tags are shown too; they do not fail the build. lintian leaves a temporary file
# behind (mldbm-elf-*): it gets a folder of its own, removed afterwards.
scratch=$build/lintian-scratch
rm -rf "$scratch"
mkdir "$scratch"
status=0
TMPDIR=$scratch lintian --display-info --fail-on error,warning "$package" || status=$?
rm -rf "$scratch"
if ((status)); then
    echo "lintian found errors or warnings in $package" >&2
    exit "$status"
fi
echo "lintian: no errors, no warnings"
