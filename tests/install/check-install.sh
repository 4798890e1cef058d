#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands there: the program, the
# desktop entry, one icon per size, the metainfo, the manual page and the example units. The
# desktop and metainfo validators and groff run when they are installed, and are skipped if not.
# Usage: check-install.sh <build folder> <application id> <icon size> [<icon size> ...]
set -euo pipefail
build=${1:?usage: $0 <build folder> <application id> <icon size>...}
id=${2:?application id}
shift 2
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

desktop=share/applications/$id.desktop
metainfo=share/metainfo/$id.metainfo.xml
expect_file "$desktop"
expect_file "$metainfo"
for line in Exec=quillon "Icon=$id" "Categories=Network;Email;"; do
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

man_page=share/man/man1/quillon.1
expect_file "$man_page"
if command -v groff >/dev/null && [ -f "$prefix/$man_page" ]; then
    warnings=$(groff -man -Tutf8 -ww -z "$prefix/$man_page" 2>&1)
    [ -z "$warnings" ] || fail "groff warns about $man_page: $warnings"
fi
expect_file share/doc/quillon/quillon-check.service
expect_file share/doc/quillon/quillon-check.timer

if ((failures)); then
    echo "$failures installation check(s) failed" >&2
    exit 1
fi
echo "installed files are complete"
