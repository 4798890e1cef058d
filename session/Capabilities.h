// The server's answer to CAPA: which of its capabilities the check makes use of.
#pragma once

#include <string_view>

namespace quillon {

// Whether a CAPA listing (lines through the terminating ".") names PIPELINING: a line whose first
// word is that tag, in any case. The server then takes several commands at once and answers each
// in turn, as if they had been sent one at a time.
bool OffersPipelining(std::string_view listing);

} // namespace quillon
