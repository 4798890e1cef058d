/*
 * Compares texts byte by byte after folding each byte with std::tolower.
 */
#include "settings/TextCase.h"

#include <algorithm>
#include <cctype>

namespace quillon {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        // std::tolower is defined only for EOF and unsigned char values, so a negative char has to
        // be converted first.
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // The size test keeps a text shorter than the prefix from matching.
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

} // namespace quillon
