#include "session/QLCommandLineInfo.h"

#include "settings/NumberText.h"
#include "settings/TextCase.h"

#include <string>

namespace quillon {

namespace {

// The value that leaves a setting as it is stored, as for the text options.
constexpr std::string_view kLeaveAsStored = "!";

void Refuse(QLCommandLineInfo& info, std::string_view param, std::string_view why) {
    if (info.optRefused.empty()) {
        info.optRefused = std::string(param) + ": " + std::string(why);
    }
}

// The mode's word is compared without regard to case, as "infinite" is.
void TakeSecurity(QLCommandLineInfo& info, std::string_view value) {
    if (value == kLeaveAsStored) {
        info.optSecurity.reset();
    } else if (const std::optional<SecurityMode> mode = SecurityModeFromWord(value)) {
        info.optSecurity = mode;
    } else {
        Refuse(info, std::string("security:").append(value),
               "the connection security is none, stls or pop3s");
    }
}

// The number is read as the other numbers are; what it comes to must be a port.
void TakePort(QLCommandLineInfo& info, std::string_view value) {
    if (value == kLeaveAsStored) {
        info.optPort = -1;
        return;
    }
    const int32_t port = ReadDecimalNumber(value);
    if (IsValidPort(port)) {
        info.optPort = port;
    } else {
        Refuse(info, std::string("port:").append(value), "the port is a number from 1 to 65535");
    }
}

void TakeAuth(QLCommandLineInfo& info, std::string_view value) {
    if (value == kLeaveAsStored) {
        info.optAuth.reset();
    } else if (std::optional<LoginChoiceWord> choice = LoginMethodFromWord(value)) {
        info.optAuth = std::move(choice);
    } else {
        Refuse(info, std::string("auth:").append(value),
               "the login method is user, best, apop, oauth2 or sasl=MECH with MECH one of "
               "SCRAM-SHA-256, SCRAM-SHA-1, CRAM-MD5, PLAIN, LOGIN");
    }
}

void TakeOAuthProvider(QLCommandLineInfo& info, std::string_view value) {
    if (value == kLeaveAsStored) {
        info.optOAuthProvider.reset();
    } else if (const std::optional<OAuthProviderKind> kind = OAuthProviderKindFromWord(value)) {
        info.optOAuthProvider = kind;
    } else {
        Refuse(info, std::string("oauth2:").append(value),
               "the OAuth 2.0 provider is microsoft, google or other");
    }
}

// A switch's value, on or off, compared without regard to case; "!" leaves it as stored.
void TakeSwitch(QLCommandLineInfo& info, std::string_view keyword, std::string_view value,
                std::optional<bool> QLCommandLineInfo::*option, std::string_view why) {
    if (value == kLeaveAsStored) {
        (info.*option).reset();
    } else if (EqualsNoCase(value, "on") || EqualsNoCase(value, "off")) {
        info.*option = EqualsNoCase(value, "on");
    } else {
        Refuse(info, std::string(keyword).append(value), why);
    }
}

struct Keyword {
    std::string_view text;
    void (*take)(QLCommandLineInfo& info, std::string_view value);
};

// The keywords in the order they are compared; the first that begins the argument decides.
constexpr Keyword kKeywords[] = {
    {"host:", [](QLCommandLineInfo& info, std::string_view value) { info.optHost = value; }},
    {"login:", [](QLCommandLineInfo& info, std::string_view value) { info.optLogin = value; }},
    {"password:",
     [](QLCommandLineInfo& info, std::string_view value) { info.optPassword = value; }},
    {"freq:", [](QLCommandLineInfo& info,
                 std::string_view value) { info.optFreq = ReadDecimalNumber(value); }},
    {"directory:",
     [](QLCommandLineInfo& info, std::string_view value) { info.optDirectory = value; }},
    {"extension:",
     [](QLCommandLineInfo& info, std::string_view value) { info.optExtension = value; }},
    {"hidden", [](QLCommandLineInfo& info, std::string_view) { info.optHidden = true; }},
    {"polls:",
     [](QLCommandLineInfo& info, std::string_view value) {
         info.optPolls = EqualsNoCase(value, "infinite") ? 0 : ReadDecimalNumber(value);
     }},
    {"security:",
     [](QLCommandLineInfo& info, std::string_view value) { TakeSecurity(info, value); }},
    {"port:", [](QLCommandLineInfo& info, std::string_view value) { TakePort(info, value); }},
    {"auth:", [](QLCommandLineInfo& info, std::string_view value) { TakeAuth(info, value); }},
    {"oauth2:",
     [](QLCommandLineInfo& info, std::string_view value) { TakeOAuthProvider(info, value); }},
    {"client-id:",
     [](QLCommandLineInfo& info, std::string_view value) { info.optClientId = value; }},
    {"client-secret:",
     [](QLCommandLineInfo& info, std::string_view value) { info.optClientSecret = value; }},
    {"authorize-url:",
     [](QLCommandLineInfo& info, std::string_view value) { info.optAuthorizeUrl = value; }},
    {"token-url:",
     [](QLCommandLineInfo& info, std::string_view value) { info.optTokenUrl = value; }},
    {"device-url:",
     [](QLCommandLineInfo& info, std::string_view value) { info.optDeviceUrl = value; }},
    {"scope:", [](QLCommandLineInfo& info, std::string_view value) { info.optScope = value; }},
    {"certs:",
     [](QLCommandLineInfo& info, std::string_view value) { info.optCertificates = value; }},
    {"notify:",
     [](QLCommandLineInfo& info, std::string_view value) {
         TakeSwitch(info, "notify:", value, &QLCommandLineInfo::optNotify,
                    "new-mail notices are on or off");
     }},
    {"keyring:",
     [](QLCommandLineInfo& info, std::string_view value) {
         TakeSwitch(info, "keyring:", value, &QLCommandLineInfo::optKeyring,
                    "the keyring is on or off");
     }},
};

// The options for scripts that are switches.
struct ScriptOption {
    std::string_view text;
    bool QLCommandLineInfo::*flag;
};

constexpr ScriptOption kScriptFlags[] = {
    {"--help", &QLCommandLineInfo::optHelp},
    {"--version", &QLCommandLineInfo::optVersion},
    {"--check-now", &QLCommandLineInfo::optCheckNow},
    {"--verbose", &QLCommandLineInfo::optVerbose},
    {"--authorize", &QLCommandLineInfo::optAuthorize},
};

constexpr std::string_view kPasswordFileOption = "--password-file=";
constexpr std::string_view kPasswordCommandOption = "--password-command=";
constexpr std::string_view kProfileOption = "--profile=";

} // namespace

void QLCommandLineInfo::ParseCommandLine(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view param = argv[i];
        if (param.starts_with("--")) {
            ParseScriptOption(param);
            continue;
        }
        if (!param.empty() && (param.front() == '-' || param.front() == '/')) {
            param.remove_prefix(1);
        }
        ParseParam(param);
    }
}

void QLCommandLineInfo::ParseParam(std::string_view param) {
    optSeen = true;
    for (const Keyword& keyword : kKeywords) {
        if (StartsWithNoCase(param, keyword.text)) {
            keyword.take(*this, param.substr(keyword.text.size()));
            return;
        }
    }
}

// Spelled exactly, as scripts write them; a later --password-file, --password-command or
// --profile replaces an earlier one.
void QLCommandLineInfo::ParseScriptOption(std::string_view option) {
    optSeen = true;
    for (const ScriptOption& known : kScriptFlags) {
        if (option == known.text) {
            this->*known.flag = true;
            return;
        }
    }
    if (option.starts_with(kPasswordFileOption)) {
        optPasswordFile = std::string(option.substr(kPasswordFileOption.size()));
        return;
    }
    if (option.starts_with(kPasswordCommandOption)) {
        optPasswordCommand = std::string(option.substr(kPasswordCommandOption.size()));
        return;
    }
    if (option.starts_with(kProfileOption)) {
        optProfile = std::string(option.substr(kProfileOption.size()));
        return;
    }
    if (unknownOption.empty()) {
        unknownOption = option;
    }
}

} // namespace quillon
