// The server's answer to CAPA (RFC 2449): which of its capabilities the check makes use of.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// Whether a CAPA listing (lines through the terminating ".") names PIPELINING: a line whose first
// word is that tag, in any case. The server then takes several commands at once and answers each
// in turn, as if they had been sent one at a time.
bool OffersPipelining(std::string_view listing);

// Whether a line of the listing begins with the tag `tag` (in capitals), in any case.
bool OffersCapability(std::string_view listing, std::string_view tag);

// The mechanisms of the listing's SASL line, in capitals, in the server's order; none without one.
std::vector<std::string> SaslMechanismsOffered(std::string_view listing);

} // namespace quillon
