#!/bin/sh
# Writes the Debian change log of the package, gzip-compressed (gzip -9n, so the same input gives
# the same bytes), from the project's CHANGELOG.md: one entry per "## <version>" section, newest
# first as there, each dated by the section's YYYY-MM-DD (or the release date when it has none).
# Markdown lists become the log's "*" items, wrapped to 78 columns; headings of a lower level
# become lines of their own. Sections without a version number ("## Unreleased") are left out. A
# missing CHANGELOG.md, or one without the package's version, gives that version an entry of its
# own.
# Usage: make-changelog.sh OUTPUT.gz CHANGELOG.md PACKAGE VERSION "NAME <ADDRESS>" YYYY-MM-DD
set -eu
output=$1 changes=$2 package=$3 version=$4 maintainer=$5 released=$6

[ -f "$changes" ] || changes=/dev/null
plain=${output%.gz}
awk -v package="$package" -v version="$version" -v maintainer="$maintainer" \
    -v released="$released" '
function dayname(y, m, d,    k, j, h) {
    # Zeller: 0 Saturday ... 6 Friday, with January and February counted in the year before.
    if (m < 3) { m += 12; y -= 1 }
    k = y % 100; j = int(y / 100)
    h = (d + int(13 * (m + 1) / 5) + k + int(k / 4) + int(j / 4) + 5 * j) % 7
    return substr("SatSunMonTueWedThuFri", h * 3 + 1, 3)
}
function rfc2822(date,    y, m, d) {
    y = substr(date, 1, 4) + 0; m = substr(date, 6, 2) + 0; d = substr(date, 9, 2) + 0
    return sprintf("%s, %02d %s %04d 00:00:00 +0000", dayname(y, m, d), d,
        substr("JanFebMarAprMayJunJulAugSepOctNovDec", m * 3 - 2, 3), y)
}
function wrap(first, rest, text,    words, n, i, line, count) {
    n = split(text, words, /[ \t]+/)
    line = first; count = 0
    for (i = 1; i <= n; i++) {
        if (words[i] == "") continue
        if (count > 0 && length(line) + 1 + length(words[i]) > 78) {
            print line; line = rest; count = 0
        }
        line = count > 0 ? line " " words[i] : line words[i]
        count++
    }
    if (count > 0) print line
}
function flush() {
    if (text != "") { wrap(lead, follow, text); said = 1 }
    text = ""
}
function open_entry(v, date) {
    close_entry()
    print package " (" v ") unstable; urgency=medium"
    print ""
    stamp = rfc2822(date); inside = 1; said = 0; current = v; entries++
    if (v == version) seen = 1
}
function close_entry() {
    if (!inside) return
    flush()
    if (!said) print "  * Version " current "."
    print ""
    print " -- " maintainer "  " stamp
    print ""
    inside = 0
}
# The title of the file and anything before its first section say nothing here.
/^## / {
    heading = substr($0, 4)
    if (match(heading, /[0-9]+(\.[0-9A-Za-z+~]+)+/) == 0) { close_entry(); skipping = 1; next }
    named = substr(heading, RSTART, RLENGTH)
    date = released
    if (match(heading, /[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]/)) date = substr(heading, RSTART, RLENGTH)
    # The package'"'"'s own version comes first, with an entry of its own when the file has none.
    if (entries == 0 && named != version) { open_entry(version, released); close_entry() }
    skipping = 0
    open_entry(named, date)
    next
}
!inside || skipping { next }
/^#+ / { flush(); sub(/^#+ +/, ""); lead = "  "; follow = "  "; text = $0 ":"; flush(); next }
/^[ \t]*$/ { flush(); next }
/^[-*+] / { flush(); lead = "  * "; follow = "    "; text = substr($0, 3); next }
/^[ \t]+[-*+] / { flush(); sub(/^[ \t]+[-*+] /, ""); lead = "    - "; follow = "      "; text = $0; next }
{
    if (text == "") { lead = "  "; follow = "  " }
    sub(/^[ \t]+/, ""); text = text " " $0
}
END {
    close_entry()
    if (entries == 0) { open_entry(version, released); close_entry() }
}
' "$changes" >"$plain"
gzip -9nf "$plain"
