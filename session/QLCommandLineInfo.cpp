#include "session/QLCommandLineInfo.h"

#include "settings/NumberText.h"

#include <cctype>
#include <string>

namespace quillon {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

} // namespace

void QLCommandLineInfo::ParseCommandLine(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view param = argv[i];
        if (!param.empty() && (param.front() == '-' || param.front() == '/')) {
            param.remove_prefix(1);
        }
        ParseParam(param);
    }
}

void QLCommandLineInfo::ParseParam(std::string_view param) {
    optSeen = true;
    struct TextOption {
        std::string_view keyword;
        std::string QLCommandLineInfo::*member;
    };
    // Keywords in the order they are compared; the first match decides.
    static const TextOption kTextOptions[] = {
        {"host:", &QLCommandLineInfo::optHost},
        {"login:", &QLCommandLineInfo::optLogin},
        {"password:", &QLCommandLineInfo::optPassword},
    };
    for (const TextOption& option : kTextOptions) {
        if (StartsWithNoCase(param, option.keyword)) {
            this->*option.member = std::string(param.substr(option.keyword.size()));
            return;
        }
    }
    if (StartsWithNoCase(param, "freq:")) {
        optFreq = ReadDecimalNumber(param.substr(5));
    } else if (StartsWithNoCase(param, "directory:")) {
        optDirectory = std::string(param.substr(10));
    } else if (StartsWithNoCase(param, "extension:")) {
        optExtension = std::string(param.substr(10));
    } else if (StartsWithNoCase(param, "hidden")) {
        optHidden = true;
    } else if (StartsWithNoCase(param, "polls:")) {
        const std::string_view value = param.substr(6);
        optPolls = EqualsNoCase(value, "infinite") ? 0 : ReadDecimalNumber(value);
    }
}

} // namespace quillon
