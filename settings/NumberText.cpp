#include "settings/NumberText.h"

#include <algorithm>
#include <limits>

namespace quillon {

namespace {

bool IsNumberSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

int32_t ReadDecimalNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsNumberSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate towards the sign's bound so that the most negative value is reachable too.
    constexpr int64_t kBound = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = std::min(kBound, magnitude * 10 + (text[i] - '0'));
    }
    return static_cast<int32_t>(negative ? -magnitude : std::min(magnitude, kBound - 1));
}

} // namespace quillon
