#!/usr/bin/env bash
# The Debian packages of each use, and their installation. Sourced by the other scripts.
#   install_packages run    what building and running the program need
#   install_packages test   that, and what the tests and the style checks need
#   install_packages package   that, and what making the Debian package needs
#   install_packages fuzz   that, and clang with libFuzzer and the sanitizer runtimes
#   install_packages bench   that, and what the benchmark needs (its private Dovecot)

run_packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev libsqlite3-dev liburing-dev libgsasl-dev
    qtkeychain-qt6-dev libsecret-1-0
    fonts-dejavu-core
)
test_packages=(
    git sqlite3 openssl
    libgtest-dev libgmock-dev
    clang-format clang-tidy
    dovecot-core dovecot-pop3d
    nodejs npm
    desktop-file-utils
    libfuse3-dev fuse3
    dbus-daemon dbus-bin gnome-keyring
    xvfb icewm libxcb1-dev dunst
)
package_packages=(
    dpkg-dev file lintian
)
fuzz_packages=(
    clang libclang-rt-14-dev
)
bench_packages=(
    dovecot-core dovecot-pop3d
)

# The names that installed packages provide besides their own (a Node.js package from elsewhere
# brings npm with it, and Debian's npm would conflict with it).
provided_packages() {
    local status provides name
    local -a names
    while IFS='|' read -r status provides; do
        [[ $status == ii* ]] || continue
        IFS=',' read -ra names <<<"$provides"
        for name in "${names[@]}"; do
            name=${name%%(*}
            name=${name// /}
            [ -z "$name" ] || echo "$name"
        done
    done < <(dpkg-query -W -f='${db:Status-Abbrev}|${Provides}\n' 2>/dev/null)
}

missing_packages() {
    local p provided
    provided=$(provided_packages)
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            grep -qx -- "$p" <<<"$provided" || echo "$p"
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
    if printf '%s\n' "$@" | grep -q '^dovecot'; then
        disable_dovecot_service
    fi
    return "$status"
}

# dovecot-core's install enables the service for the next boot even where nothing is started (a
# chroot, a container): the systemd "wants" links and the /etc/rc?.d start links are made all
# the same. Both are turned off here, with systemd running or not, in the way that package
# upgrades keep.
disable_dovecot_service() {
    if command -v systemctl >/dev/null && [ -d /run/systemd/system ]; then
        "${as_root[@]}" systemctl disable --now dovecot.service dovecot.socket >/dev/null 2>&1 || true
    fi
    if command -v deb-systemd-helper >/dev/null; then
        "${as_root[@]}" deb-systemd-helper disable dovecot.service dovecot.socket >/dev/null 2>&1 || true
    fi
    if [ -e /etc/init.d/dovecot ] && command -v update-rc.d >/dev/null; then
        "${as_root[@]}" update-rc.d dovecot disable >/dev/null 2>&1 || true
    fi
}

# Sets as_root to what runs a command as root: nothing for root, sudo where it can be used (it
# needs no password, or there is a terminal to ask for one). Fails when neither is there.
choose_root_command() {
    as_root=()
    if [ "$(id -u)" -eq 0 ]; then
        return 0
    fi
    if command -v sudo >/dev/null && { [ -t 0 ] || sudo -n true 2>/dev/null; }; then
        as_root=(sudo)
        return 0
    fi
    return 1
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
    if ! choose_root_command; then
        echo "Debian packages are missing: ${missing[*]}. Run this script as root (or as a user" \
            "who may use sudo) to install them, or install them as root with apt-get install." >&2
        return 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # A fresh machine's package lists are empty or stale: update before the first install.
    "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update
    install_without_services "${missing[@]}"
}
