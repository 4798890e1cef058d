#include "session/Capabilities.h"

#include <algorithm>
#include <cctype>

namespace quillon {

namespace {

constexpr std::string_view kPipelining = "PIPELINING";

bool SameLetters(std::string_view word, std::string_view tag) {
    return std::ranges::equal(
        word, tag, [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
}

} // namespace

bool OffersPipelining(std::string_view listing) {
    while (!listing.empty()) {
        const std::size_t end = std::min(listing.find("\r\n"), listing.size());
        const std::string_view line = listing.substr(0, end);
        if (SameLetters(line.substr(0, line.find(' ')), kPipelining)) {
            return true;
        }
        listing.remove_prefix(std::min(end + 2, listing.size()));
    }
    return false;
}

} // namespace quillon
