#include "session/Capabilities.h"

#include <algorithm>
#include <cctype>

namespace quillon {

namespace {

constexpr std::string_view kPipelining = "PIPELINING";
constexpr std::string_view kSasl = "SASL";

bool SameLetters(std::string_view word, std::string_view tag) {
    return std::ranges::equal(
        word, tag, [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
}

// The line of the listing whose first word is `tag`, in any case; none when there is none.
std::string_view LineOf(std::string_view listing, std::string_view tag, bool& found) {
    found = false;
    while (!listing.empty()) {
        const std::size_t end = std::min(listing.find("\r\n"), listing.size());
        const std::string_view line = listing.substr(0, end);
        if (SameLetters(line.substr(0, line.find(' ')), tag)) {
            found = true;
            return line;
        }
        listing.remove_prefix(std::min(end + 2, listing.size()));
    }
    return {};
}

std::string Capitals(std::string_view word) {
    std::string capitals(word);
    for (char& c : capitals) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return capitals;
}

} // namespace

bool OffersCapability(std::string_view listing, std::string_view tag) {
    bool found = false;
    LineOf(listing, tag, found);
    return found;
}

bool OffersPipelining(std::string_view listing) {
    return OffersCapability(listing, kPipelining);
}

std::vector<std::string> SaslMechanismsOffered(std::string_view listing) {
    bool found = false;
    std::string_view line = LineOf(listing, kSasl, found);
    std::vector<std::string> mechanisms;
    line.remove_prefix(std::min(line.size(), kSasl.size()));
    while (!line.empty()) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            break;
        }
        line.remove_prefix(start);
        const std::size_t end = std::min(line.find(' '), line.size());
        mechanisms.push_back(Capitals(line.substr(0, end)));
        line.remove_prefix(end);
    }
    return mechanisms;
}

} // namespace quillon
