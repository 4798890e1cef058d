#include "app/CommandLineScreen.h"

#include "app/ExitStatus.h"
#include "platform/FileSafety.h"
#include "platform/Store.h"
#include "platform/TextFile.h"
#include "resources/Version.h"
#include "session/QLCommandLineInfo.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace quillon {

namespace {

constexpr std::string_view kUsage = R"(Usage: quillon [option ...]
       quillon --check-now [--verbose] [--password-file=FILE] [option ...]
       quillon --authorize [option ...]
       quillon --help | --version

Checks one POP3 mailbox and saves each new message as a numbered file.

Settings (each may begin with - or /; the values are kept in the stored settings):
  host:NAME             the POP3 server
  login:NAME            the user name
  password:TEXT         the password for this run (visible in the process list: prefer
                        --password-file)
  freq:N                minutes between scheduled checks
  directory:PATH        where messages are saved, exactly as typed (end it with /)
  extension:TEXT        the file name suffix, exactly as typed
  hidden                keeps the main window hidden
  polls:N               ends the program after N checks (infinite: no limit)
  security:MODE         none, stls or pop3s: how the connection is protected
  port:N                the server's port (110; usually 995 with pop3s)
  certs:FILE            the PEM file of the certificates that vouch for the server
  notify:on|off         whether the desktop is told of new messages
  keyring:on|off        whether the password is kept in the system keyring
  auth:METHOD           how to log in: user (USER and PASS), best (the strongest
                        offered), apop, sasl=MECH (SCRAM-SHA-256, SCRAM-SHA-1,
                        CRAM-MD5, PLAIN, LOGIN) or oauth2
  oauth2:PROVIDER       microsoft, google or other: who signs the mailbox in
  client-id:ID          the OAuth 2.0 client id registered with the provider
  client-secret:TEXT    the client's secret, where the provider gives one
  authorize-url:URL     the provider's authorization endpoint (other)
  token-url:URL         the provider's token endpoint (other)
  device-url:URL        the provider's device authorization endpoint (other)
  scope:TEXT            the scope asked for (other)

Options for scripts:
  --check-now           one check at once, then the program ends
  --verbose             every status text also on standard error
  --password-file=FILE  the password for this run is the first line of FILE (mode 0600)
  --password-command=CMD  the password (or the OAuth 2.0 access token) is the
                        first output line of /bin/sh -c CMD, run for each check
  --authorize           signs the mailbox in with OAuth 2.0 on another device
                        (address and code on standard error), then ends
  --profile=NAME        another mailbox: the settings and ids of the profile NAME
  --help                this text
  --version             the version

Exit status of --check-now: 0 success (also: nothing new), 64 unknown option,
68 host not found, 69 no connection, 74 a message could not be saved,
75 the server stopped answering, is busy, or another copy is checking, 76 the
server broke the protocol or refused a command, or no safe login is offered,
77 user name, password or token refused, or the sign-in refused or expired,
78 the settings cannot be used. --authorize: 0 signed in, 69 provider
unreachable, 77 refused or expired, 78 settings incomplete. See quillon(1).
)";

std::string Line(const std::string& text) {
    return std::string(kProgramName) + ": " + text + "\n";
}

EarlyEnd Refuse(int status, const std::string& text) {
    return EarlyEnd{status, std::string(), Line(text)};
}

bool HoldsLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

std::optional<EarlyEnd> ReadPasswordFile(QLCommandLineInfo& info) {
    if (!info.optPasswordFile) {
        return std::nullopt;
    }
    const std::string& file = *info.optPasswordFile;
    if (const std::string why = WhyFileIsUnsafe(file, FileTrust::Secret); !why.empty()) {
        return Refuse(kExitConfig, "The password file " + file + " is not safe: " + why);
    }
    std::string line;
    if (!ReadFirstLine(file, line)) {
        const int error = errno;
        return Refuse(kExitConfig, "cannot read the password file " + *info.optPasswordFile + ": " +
                                       std::strerror(error));
    }
    if (HoldsLineBreak(line)) {
        return Refuse(kExitConfig, "the first line of the password file " + *info.optPasswordFile +
                                       " holds a carriage return");
    }
    info.passwordFromFile = std::move(line);
    return std::nullopt;
}

// Such a user name or password would end the command that carries it and start another.
std::optional<EarlyEnd> RefuseLineBreaks(const QLCommandLineInfo& info) {
    if (HoldsLineBreak(info.optLogin)) {
        return Refuse(kExitConfig, "the user name of login: holds a line break");
    }
    if (HoldsLineBreak(info.optPassword)) {
        return Refuse(kExitConfig, "the password of password: holds a line break");
    }
    return std::nullopt;
}

// A profile's name becomes a folder's name: anything else could name another folder, or a path.
std::optional<EarlyEnd> ScreenProfile(const QLCommandLineInfo& info) {
    if (!info.optProfile) {
        return std::nullopt;
    }
    const std::string option = "--profile=" + *info.optProfile;
    if (!IsProfileName(*info.optProfile)) {
        return Refuse(kExitUsage, option + ": a profile name is letters, digits, '-', '_' and "
                                           "'.', and does not begin with '.'");
    }
    // Which of the two stores to use would be a guess: the wrong one checks another mailbox.
    if (const char* variable = Store::VariableNamingStore()) {
        return Refuse(kExitUsage, option + ": " + variable +
                                      " names the store already; unset it to use a profile");
    }
    return std::nullopt;
}

} // namespace

std::string UsageText() {
    return std::string(kUsage);
}

std::optional<EarlyEnd> ScreenOptions(const QLCommandLineInfo& info) {
    if (info.unknownOption == "--password-file") {
        return Refuse(kExitUsage, "--password-file needs its file: --password-file=FILE");
    }
    if (info.unknownOption == "--password-command") {
        return Refuse(kExitUsage, "--password-command needs its command: --password-command=CMD");
    }
    if (info.unknownOption == "--profile") {
        return Refuse(kExitUsage, "--profile needs its name: --profile=NAME");
    }
    if (!info.unknownOption.empty()) {
        return Refuse(kExitUsage, "unknown option " + info.unknownOption);
    }
    if (!info.optRefused.empty()) {
        return Refuse(kExitUsage, info.optRefused);
    }
    if (info.optHelp) {
        return EarlyEnd{kExitOk, UsageText(), std::string()};
    }
    if (info.optVersion) {
        return EarlyEnd{kExitOk, std::string(kVersionLine) + "\n", std::string()};
    }
    if (info.optAuthorize && info.optCheckNow) {
        return Refuse(kExitUsage, "--authorize signs in and ends: run --check-now after it");
    }
    if (std::optional<EarlyEnd> refused = ScreenProfile(info)) {
        return refused;
    }
    return RefuseLineBreaks(info);
}

std::optional<EarlyEnd> ScreenCommandLine(QLCommandLineInfo& info) {
    if (std::optional<EarlyEnd> end = ScreenOptions(info)) {
        return end;
    }
    return ReadPasswordFile(info);
}

} // namespace quillon
