// Header text with RFC 2047 encoded words ("=?UTF-8?B?...?=", "=?ISO-8859-1?Q?...?=") turned into
// the UTF-8 text they stand for, so that a Subject in any language reads as its sender wrote it.
#pragma once

#include <string>
#include <string_view>

namespace quillon {

// Each encoded word in `text` is replaced by its characters in UTF-8, and blanks and line ends
// between two encoded words go (RFC 2047 6.2). A word with an unknown charset or encoding, or one
// that is not well formed, stays as it is; so does everything that is not an encoded word.
std::string DecodeEncodedWords(std::string_view text);

} // namespace quillon
