#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands there: the program, the
# desktop entry, one icon per size, the metainfo, the compressed manual page, the copyright notice
# and change log, and the example units, which must name the program where it was installed. The
# desktop, metainfo and unit validators and groff run when they are installed, and are skipped
# if not.
# Usage: check-install.sh <build folder> <application id> <application name> <version>
#            <icon size> [<icon size> ...]
set -euo pipefail
build=${1:?usage: $0 <build folder> <application id> <application name> <version> <icon size>...}
id=${2:?application id}
name=${3:?application name}
version=${4:?version}
shift 4
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"${CMAKE:-cmake}" --install "$build" --prefix "$prefix" >/dev/null

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
expect_file() {
    [ -f "$prefix/$1" ] || fail "not installed: $1"
}
# Runs a validator when it is there; its complaints fail the test.
validate_with() {
    local tool=$1
    shift
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
    elif ! "$tool" "$@"; then
        fail "$tool $*"
    fi
}
# Width and height from a PNG's header, as WxH; empty for a file that is not a PNG.
png_size() {
    [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = 89504e470d0a1a0a ] || return 0
    od -An -tu1 -j16 -N8 "$1" |
        awk '{ printf "%dx%d", (($1 * 256 + $2) * 256 + $3) * 256 + $4, (($5 * 256 + $6) * 256 + $7) * 256 + $8 }'
}

[ -x "$prefix/bin/quillon" ] || fail "not installed as a program: bin/quillon"
window=libexec/quillon/quillon-window
[ -x "$prefix/$window" ] || fail "not installed as a program: $window"
# A run with a display becomes the window program where it was installed, which falls back to
# running without a window when the display cannot be reached: a refused check then ends it (69).
run=$prefix/run-to-verify
mkdir -m 0700 "$run"
status=0
output=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:97 XDG_RUNTIME_DIR="$run" \
    QUILLON_REGISTRY="$run/store/registry.sqlite3" QUILLON_SETTINGS_KEY_FILE="$run/store/key" \
    ASAN_OPTIONS=detect_leaks=0 "$prefix/bin/quillon" --check-now host:127.0.0.1 port:1 login:x \
    2>&1) || status=$?
[ "$status" = 69 ] && grep -qF "cannot open the display :97" <<<"$output" ||
    fail "bin/quillon with a display did not run $window (status $status): $output"

desktop=share/applications/$id.desktop
metainfo=share/metainfo/$id.metainfo.xml
expect_file "$desktop"
expect_file "$metainfo"
# Qt gives the window the application's name as its class, by which the desktop finds the entry.
for line in Exec=quillon "Icon=$id" "StartupWMClass=$name" "Categories=Network;Email;"; do
    grep -qxF "$line" "$prefix/$desktop" || fail "$desktop lacks the line $line"
done
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefix/$metainfo" ||
    fail "$metainfo does not launch $id.desktop"
if grep -n '@[A-Z_]*@' "$prefix/$desktop" "$prefix/$metainfo"; then
    fail "placeholders left in the generated files"
fi
validate_with desktop-file-validate "$prefix/$desktop"
validate_with appstreamcli validate --no-net "$prefix/$metainfo"

for size in "$@"; do
    icon=share/icons/hicolor/${size}x$size/apps/$id.png
    expect_file "$icon"
    if [ -f "$prefix/$icon" ] && [ "$(png_size "$prefix/$icon")" != "${size}x$size" ]; then
        fail "$icon is not a ${size}x$size PNG"
    fi
done

man_page=share/man/man1/quillon.1.gz
expect_file "$man_page"
if [ -f "$prefix/$man_page" ]; then
    gzip -t "$prefix/$man_page" || fail "$man_page is not gzip-compressed"
    if command -v groff >/dev/null; then
        warnings=$(gzip -dc "$prefix/$man_page" | groff -man -Tutf8 -ww -z 2>&1)
        [ -z "$warnings" ] || fail "groff warns about $man_page: $warnings"
    fi
fi

doc=share/doc/quillon
expect_file "$doc/copyright"
for line in "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "License: GPL-3.0-or-later"; do
    grep -qxF "$line" "$prefix/$doc/copyright" || fail "$doc/copyright lacks the line $line"
done
expect_file "$doc/changelog.gz"
first_entry=$(gzip -dc "$prefix/$doc/changelog.gz" 2>/dev/null | head -n 1)
[ "$first_entry" = "quillon ($version) unstable; urgency=medium" ] ||
    fail "$doc/changelog.gz does not begin with an entry for $version: $first_entry"

# The units name the installed program by its full path; systemd-analyze checks that it is there.
program=$prefix/bin/quillon
units=$prefix/units-to-verify
mkdir "$units"
for unit in quillon-check.service quillon-check.timer quillon-check@.service quillon-check@.timer; do
    expect_file "$doc/$unit"
    [ -f "$prefix/$doc/$unit" ] && cp "$prefix/$doc/$unit" "$units/${unit/@/@test}"
done
for service in "$units"/*.service; do
    grep -q "^ExecStart=$program --check-now hidden" "$service" ||
        fail "$(basename "$service") does not start $program --check-now hidden"
done
grep -qxF "ExecStart=$program --check-now hidden --profile=%i" "$units/quillon-check@test.service" ||
    fail "quillon-check@.service does not check the profile of its instance"
if grep -n '@[A-Z_]*@' "$units"/*; then
    fail "placeholders left in the units"
fi
validate_with systemd-analyze verify --man=no "$units"/*

if ((failures)); then
    echo "$failures installation check(s) failed" >&2
    exit 1
fi
echo "installed files are complete"
