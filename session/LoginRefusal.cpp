#include "session/LoginRefusal.h"

#include "settings/TextCase.h"

#include <algorithm>

namespace quillon {

namespace {

constexpr std::string_view kErr = "-ERR";

struct CodeMeaning {
    std::string_view code;
    CheckOutcome outcome;
};

constexpr CodeMeaning kCodes[] = {
    {"IN-USE", CheckOutcome::ServerBusy},   {"LOGIN-DELAY", CheckOutcome::ServerBusy},
    {"SYS/TEMP", CheckOutcome::ServerBusy}, {"SYS/PERM", CheckOutcome::ProtocolBroken},
    {"AUTH", CheckOutcome::LoginRefused},
};

// Codes are hierarchical: "SYS/TEMP/QUOTA" is a kind of "SYS/TEMP".
bool IsKindOf(std::string_view code, std::string_view known) {
    return code.size() >= known.size() && EqualsNoCase(code.substr(0, known.size()), known) &&
           (code.size() == known.size() || code[known.size()] == '/');
}

std::string_view ResponseCode(std::string_view text) {
    if (!text.starts_with('[')) {
        return {};
    }
    const std::size_t end = text.find(']');
    return end == std::string_view::npos ? std::string_view() : text.substr(1, end - 1);
}

} // namespace

LoginRefusal ClassifyLoginRefusal(std::string_view line) {
    line = line.substr(0, line.find("\r\n"));
    std::string_view text = line.substr(std::min(line.size(), kErr.size()));
    text.remove_prefix(std::min(text.size(), text.find_first_not_of(' ')));
    const std::string_view code = ResponseCode(text);
    for (const CodeMeaning& known : kCodes) {
        if (IsKindOf(code, known.code)) {
            return {known.outcome, std::string(text)};
        }
    }
    return {CheckOutcome::LoginRefused, std::string(text)};
}

} // namespace quillon
