// Comparisons of ASCII words in any case: option words, settings' names, response codes.
#pragma once

#include <string_view>

namespace quillon {

bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

} // namespace quillon
