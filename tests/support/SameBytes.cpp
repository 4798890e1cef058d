/*
 * Looks for the first offset where two byte strings part and, if there is one, builds a gtest
 * failure around it. Only a window of at most 40 bytes per side is escaped, which bounds the
 * message whatever the input size.
 */
#include "tests/support/SameBytes.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace quillon::test {

namespace {

// How much of each side the excerpt shows before and from the first difference.
constexpr std::size_t kExcerptBefore = 16;
constexpr std::size_t kExcerptFrom = 24;

// When one string is the start of the other, this is the shorter length: "abc" against "abcd"
// gives 3.
std::size_t FirstDifference(std::string_view actual, std::string_view expected) {
    const auto differs =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return static_cast<std::size_t>(differs.first - actual.begin());
}

void AppendEscaped(std::string& out, char c) {
    switch (c) {
    case '\r':
        out += "\\r";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\\':
    case '"':
        out += '\\';
        out += c;
        return;
    default:
        break;
    }
    // A plain char may be signed, and bytes from 0x80 up would then compare as negative.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(byte));
        out += hex;
    } else {
        out += c;
    }
}

// The bytes around `offset`, quoted and escaped, with "..." where the string goes on.
std::string Excerpt(std::string_view bytes, std::size_t offset) {
    // Offset 100 shows bytes 84 to 123; offset 5 starts at 0 and shows up to 29 bytes. The offset
    // never exceeds either size, so substr cannot throw.
    const std::size_t from = offset > kExcerptBefore ? offset - kExcerptBefore : 0;
    const std::string_view part = bytes.substr(from, offset - from + kExcerptFrom);
    std::string out = from > 0 ? "...\"" : "\"";
    for (char c : part) {
        AppendEscaped(out, c);
    }
    out += from + part.size() < bytes.size() ? "\"..." : "\"";
    return out;
}

} // namespace

testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
    const std::size_t offset = FirstDifference(actual, expected);
    // Stopping at the end of just one string is still a difference, in length.
    if (offset == actual.size() && offset == expected.size()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << actual.size() << " bytes, " << expected.size() << " expected; first difference at "
           << "offset " << offset << "\n  actual:   " << Excerpt(actual, offset)
           << "\n  expected: " << Excerpt(expected, offset);
}

} // namespace quillon::test
