// Which login a check makes, from the method the settings ask for and what the server offers:
// its greeting's APOP time stamp, the SASL mechanisms of its CAPA, and whether TLS is in effect.
#pragma once

#include "settings/LoginMethod.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillon {

struct ServerOffer {
    std::string apopTimestamp;           // of the greeting; empty without one
    std::vector<std::string> mechanisms; // of CAPA's SASL line, in capitals
    bool encrypted = false;              // the connection is TLS
};

enum class LoginKind {
    UserPass, // USER, then PASS
    Apop,     // APOP with the digest of the time stamp and the password
    Sasl,     // AUTH with `mechanism`
    None,     // nothing that may be used: the check fails before any secret is sent
};

struct LoginPlan {
    LoginKind kind = LoginKind::UserPass;
    std::string mechanism; // of Sasl
    std::string why;       // of None: what was missing, in words
};

// The strongest login the method allows:
// - UserPass: USER and PASS, whatever is offered;
// - Best: SCRAM-SHA-256, SCRAM-SHA-1, CRAM-MD5, APOP (with a time stamp), then over TLS only
//   PLAIN, LOGIN, and USER and PASS; over a plain connection nothing else: the password is not
//   sent where it can be read;
// - Apop: APOP when the greeting holds a time stamp;
// - Sasl: the mechanism named, when offered;
// - OAuth2: over TLS only, OAUTHBEARER when offered, else XOAUTH2.
LoginPlan ChooseLogin(LoginMethod method, std::string_view saslMechanism, const ServerOffer& offer);

} // namespace quillon
