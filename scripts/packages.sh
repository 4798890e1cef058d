#!/usr/bin/env bash
# The Debian packages of each use, and their installation. Sourced by the other scripts.
#   install_packages run    what building and running the program need
#   install_packages test   that, and what the tests and the style checks need
#   install_packages package   that, and what making the Debian package needs
#   install_packages fuzz   that, and clang with libFuzzer and the sanitizer runtimes
#   install_packages bench   that, and what the benchmark needs (its private Dovecot)

run_packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev libsqlite3-dev
    qtkeychain-qt6-dev libsecret-1-0
    fonts-dejavu-core
)
test_packages=(
    git sqlite3 openssl
    libgtest-dev libgmock-dev
    clang-format clang-tidy
    dovecot-core dovecot-pop3d
    desktop-file-utils
    dbus-daemon gnome-keyring
)
package_packages=(
    dpkg-dev file
)
fuzz_packages=(
    clang libclang-rt-14-dev
)
bench_packages=(
    dovecot-core dovecot-pop3d
)

missing_packages() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
    done
}

# The tests run Dovecot only as a private process of their own: installing it must not start
# (or enable) a system mail server. Package scripts ask policy-rc.d before starting a service.
install_without_services() {
    local policy=/usr/sbin/policy-rc.d placed=0
    if [ ! -e "$policy" ]; then
        printf '#!/bin/sh\nexit 101\n' | "${as_root[@]}" tee "$policy" >/dev/null
        "${as_root[@]}" chmod 755 "$policy"
        placed=1
    fi
    local status=0
    "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "$@" ||
        status=$?
    if ((placed)); then
        "${as_root[@]}" rm -f "$policy"
    fi
    # systemd enables a service's unit at install time even when it is not started.
    if printf '%s\n' "$@" | grep -q '^dovecot' && command -v systemctl >/dev/null &&
        [ -d /run/systemd/system ]; then
        "${as_root[@]}" systemctl disable --now dovecot.service dovecot.socket >/dev/null 2>&1 || true
    fi
    return "$status"
}

install_packages() {
    local wanted=("${run_packages[@]}")
    case "${1:-run}" in
    test) wanted+=("${test_packages[@]}") ;;
    package) wanted+=("${package_packages[@]}") ;;
    fuzz) wanted+=("${fuzz_packages[@]}") ;;
    bench) wanted+=("${bench_packages[@]}") ;;
    esac
    local missing
    mapfile -t missing < <(missing_packages "${wanted[@]}")
    ((${#missing[@]})) || return 0
    as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        as_root=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # A fresh machine's package lists are empty or stale: update before the first install.
    "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update
    install_without_services "${missing[@]}"
}
