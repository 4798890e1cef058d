// The parsed command-line options; "!" marks a text and -1 a number that was not given.
#pragma once

#include "settings/ConnectionSecurity.h"
#include "settings/LoginMethod.h"
#include "settings/OAuthProvider.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

class QLCommandLineInfo {
public:
    // Parses every argument after the program name. One that begins with "--" is an option for
    // scripts; any other has one leading "-" or "/" removed and goes to ParseParam.
    void ParseCommandLine(int argc, const char* const* argv);
    // One argument, its leading "-" or "/" already removed.
    void ParseParam(std::string_view param);
    // One argument that begins with "--".
    void ParseScriptOption(std::string_view option);

    bool optSeen = false;
    std::string optHost = "!";
    std::string optLogin = "!";
    std::string optPassword = "!";
    int32_t optFreq = -1;
    std::string optDirectory = "!";
    std::string optExtension = "!";
    int32_t optPolls = -1;
    bool optHidden = false;
    std::optional<SecurityMode> optSecurity; // none when not given
    int32_t optPort = -1;
    std::optional<LoginChoiceWord> optAuth;            // auth:METHOD; none when not given
    std::optional<OAuthProviderKind> optOAuthProvider; // oauth2:PROVIDER
    std::string optClientId = "!";
    std::string optClientSecret = "!";
    std::string optAuthorizeUrl = "!";
    std::string optTokenUrl = "!";
    std::string optDeviceUrl = "!";
    std::string optScope = "!";
    std::string optCertificates = "!"; // certs:FILE, the trusted certificate file ("" for none)
    std::optional<bool> optNotify;     // notify:on|off; none when not given
    std::optional<bool> optKeyring;    // keyring:on or keyring:off; none when not given
    // The first argument refused, with why ("port:0: ..."); empty when none was. Unlike the other
    // options, a connection security or port that cannot be used is refused, not guessed at.
    std::string optRefused;

    // Options for scripts.
    bool optHelp = false;
    bool optVersion = false;
    bool optCheckNow = false;
    bool optVerbose = false;
    bool optAuthorize = false;                     // sign in on another device, then end
    std::optional<std::string> optPasswordCommand; // the CMD of --password-command=CMD
    std::optional<std::string> optPasswordFile;    // the FILE of --password-file=FILE
    std::optional<std::string> optProfile;         // the NAME of --profile=NAME, as given
    // The password read from that file at start-up; it replaces optPassword.
    std::optional<std::string> passwordFromFile;
    std::string unknownOption; // the first "--" argument that is none of the above
};

} // namespace quillon
