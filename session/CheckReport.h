// How a check ended, beyond its status text: what a script running the program needs to know.
#pragma once

#include "session/NewMail.h"

#include <cstdint>
#include <string>
#include <utility>

namespace quillon {

enum class CheckOutcome : int32_t {
    Succeeded,           // the check ran to its end and nothing was refused (also: nothing new)
    HostNotFound,        // the host name did not resolve
    ConnectFailed,       // refused, or no connection within the connection time-out
    SaveFailed,          // a message could not be saved (folder missing or not writable, full disk)
    ServerSilent,        // no reply within the reply time-out, or the connection dropped
    AnotherCopyChecking, // another copy of the program is checking this mailbox
    ProtocolBroken,      // the server broke the protocol or refused a command (not a login
                         // command), TLS could not be set up (certificate, handshake, STLS
                         // refused), or no login that keeps the secrets safe is offered
    LoginRefused,        // the server refused the user name, the password or the token; the
                         // OAuth 2.0 sign-in was refused or has expired
    SettingsUnusable,    // no host or user name, the stored settings cannot be used, the
                         // password command failed, or the OAuth 2.0 settings are incomplete
    ServerBusy,          // the server refused the login for a while ([IN-USE], [LOGIN-DELAY],
                         // [SYS/TEMP]): the next attempt is held off
};

struct CheckReport {
    CheckReport() = default;
    CheckReport(CheckOutcome ended, std::string shown, std::string why, NewMail saved = {})
        : outcome(ended), status(std::move(shown)), cause(std::move(why)),
          newMail(std::move(saved)) {}

    CheckOutcome outcome = CheckOutcome::Succeeded;
    std::string status; // the text the check ended with on the status line; may be empty
    std::string cause;  // why, in a few words: the server's reply, the host, the folder
    NewMail newMail;    // the messages this check saved, whichever way it ended
};

} // namespace quillon
