#!/usr/bin/env bash
# Installs the Debian packages Quillon needs (when missing), then configures and builds in build/.
# Usage: scripts/setup.sh [extra CMake arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    g++ cmake ninja-build pkg-config git
    qt6-base-dev libsqlite3-dev sqlite3
    libgtest-dev libgmock-dev
    fonts-dejavu-core
    dovecot-core dovecot-pop3d
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        as_root=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # A fresh machine starts with empty package lists.
    if ! apt-cache show "${missing[0]}" >/dev/null 2>&1; then
        "${as_root[@]}" apt-get update
    fi
    "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}" ||
        { "${as_root[@]}" apt-get update &&
            "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"; }
fi

cmake -S . -B build -G Ninja "$@"
cmake --build build --parallel "$(nproc)"
