#include "session/PrintableText.h"

#include <cstddef>
#include <cstdint>

namespace quillon {

namespace {

struct Decoded {
    std::size_t length = 1; // bytes taken: the character, or the malformed start to replace
    bool wellFormed = false;
    uint32_t codePoint = 0;
};

// The range the second byte of a sequence must lie in, which rules out overlong forms,
// surrogates and code points above U+10FFFF (Unicode's table of well-formed UTF-8).
bool SecondByteFits(uint8_t lead, uint8_t second) {
    const uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    return second >= low && second <= high;
}

std::size_t SequenceLength(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0; // a continuation byte, an overlong lead (C0, C1) or a lead past U+10FFFF
}

Decoded DecodeAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<uint8_t>(text[at]);
    if (lead < 0x80) {
        return {1, true, lead};
    }
    const std::size_t length = SequenceLength(lead);
    if (length == 0) {
        return {};
    }
    uint32_t codePoint = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const bool inText = at + i < text.size();
        const auto next = inText ? static_cast<uint8_t>(text[at + i]) : uint8_t{0};
        const bool fits = i == 1 ? SecondByteFits(lead, next) : (next & 0xC0) == 0x80;
        if (!inText || !fits) {
            return {i, false, 0};
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    return {length, true, codePoint};
}

bool IsControl(uint32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

} // namespace

std::string PrintableText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Decoded decoded = DecodeAt(text, at);
        if (decoded.wellFormed && !IsControl(decoded.codePoint)) {
            shown.append(text.substr(at, decoded.length));
        } else {
            shown.push_back('?');
        }
        at += decoded.length;
    }
    return shown;
}

} // namespace quillon
