// Decimal numbers read from text the way the C library's atoi reads them.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillon {

// Leading white space is skipped, an optional "+" or "-" taken, then the decimal digits up to the
// first other character; text without digits gives 0. A number beyond the 32-bit range gives the
// nearest bound instead of wrapping.
int32_t ReadDecimalNumber(std::string_view text);

} // namespace quillon
