// Texts that came from a server, made safe to show: on standard error they must not steer the
// terminal, and on the status line they must not break it.
#pragma once

#include <string>
#include <string_view>

namespace quillon {

// The text with every control character (C0, DEL, and C1 as U+0080 to U+009F) and every byte
// that is not part of well-formed UTF-8 replaced by "?". A malformed sequence becomes one "?"
// for its longest start that could have begun a character (as Unicode advises), so one broken
// character reads as one mark; well-formed characters of every other kind stay as they are.
std::string PrintableText(std::string_view text);

} // namespace quillon
