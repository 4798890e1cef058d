// Directory texts as the settings pages store them: ending in the platform's separator.
#pragma once

#include <string>
#include <string_view>

namespace quillon {

// The text with kDirectorySeparator appended unless it already ends in it; "" becomes "/".
std::string EnsureTrailingBackslash(std::string_view directory);

} // namespace quillon
