// What a refused login command (USER, PASS, APOP, AUTH) means, from the response code in front of
// the server's text (RFC 2449, RFC 3206): a refusal for a while, of the credentials, or for good.
#pragma once

#include "session/CheckReport.h"

#include <string>
#include <string_view>

namespace quillon {

struct LoginRefusal {
    // ServerBusy: [IN-USE], [LOGIN-DELAY] or [SYS/TEMP], try again later; ProtocolBroken:
    // [SYS/PERM], the server will not let this mailbox in; LoginRefused: [AUTH], or no code.
    CheckOutcome outcome = CheckOutcome::LoginRefused;
    std::string serverText; // the line after "-ERR", without its CR LF
};

LoginRefusal ClassifyLoginRefusal(std::string_view line);

} // namespace quillon
