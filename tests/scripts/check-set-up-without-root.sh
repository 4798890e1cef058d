#!/usr/bin/env bash
# The set-up run by a user who is neither root nor able to use sudo, with a Debian package
# missing: it stops at once with one line that names the package and says how to install it,
# instead of failing on "sudo: command not found". When the test runs as root, the set-up runs
# as the user nobody (uid 65534); its PATH has no sudo.
# Usage: check-set-up-without-root.sh <source folder>
set -euo pipefail
source_dir=${1:?usage: $0 <source folder>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir "$work/bin"
for tool in bash id dpkg-query grep; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
# A copy that nobody can read wherever the source tree is.
install -m 644 "$source_dir/scripts/packages.sh" "$work/packages.sh"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

status=0
"${as_user[@]}" env -i PATH="$work/bin" bash -c \
    'source "$1" && run_packages=(quillon-absent-package) && install_packages run' \
    set-up "$work/packages.sh" </dev/null >"$work/out" 2>"$work/err" || status=$?

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
((status != 0 && status != 127)) || fail "the set-up ended with status $status"
[ ! -s "$work/out" ] || fail "the set-up wrote on standard output: $(cat "$work/out")"
lines=$(wc -l <"$work/err")
((lines == 1)) || fail "the set-up wrote $lines lines on standard error, not one"
grep -q 'quillon-absent-package' "$work/err" || fail "the line does not name the missing package"
grep -q 'apt-get install' "$work/err" || fail "the line does not say how to install it"
grep -q 'script as root' "$work/err" || fail "the line does not say to run the script as root"
echo "the set-up said: $(cat "$work/err")"
((failures == 0))
