#include "session/LoginChoice.h"

#include <algorithm>
#include <array>

namespace quillon {

namespace {

// Mechanisms that prove the password without sending it, strongest first.
constexpr std::array<std::string_view, 3> kSafeMechanisms = {"SCRAM-SHA-256", "SCRAM-SHA-1",
                                                             "CRAM-MD5"};
// Mechanisms that send the password itself, in the order Best tries them over TLS.
constexpr std::array<std::string_view, 2> kPlainMechanisms = {"PLAIN", "LOGIN"};

bool Offered(const ServerOffer& offer, std::string_view mechanism) {
    return std::ranges::find(offer.mechanisms, mechanism) != offer.mechanisms.end();
}

LoginPlan Sasl(std::string_view mechanism) {
    return {LoginKind::Sasl, std::string(mechanism), std::string()};
}

LoginPlan None(std::string why) {
    return {LoginKind::None, std::string(), std::move(why)};
}

LoginPlan ChooseBest(const ServerOffer& offer) {
    for (const std::string_view mechanism : kSafeMechanisms) {
        if (Offered(offer, mechanism)) {
            return Sasl(mechanism);
        }
    }
    if (!offer.apopTimestamp.empty()) {
        return {LoginKind::Apop, std::string(), std::string()};
    }
    if (!offer.encrypted) {
        return None("the server offers no login that keeps the password safe without TLS");
    }
    for (const std::string_view mechanism : kPlainMechanisms) {
        if (Offered(offer, mechanism)) {
            return Sasl(mechanism);
        }
    }
    return {LoginKind::UserPass, std::string(), std::string()};
}

LoginPlan ChooseOAuth2(const ServerOffer& offer) {
    if (!offer.encrypted) {
        return None("OAuth 2.0 is used over TLS only");
    }
    for (const std::string_view mechanism : {"OAUTHBEARER", "XOAUTH2"}) {
        if (Offered(offer, mechanism)) {
            return Sasl(mechanism);
        }
    }
    return None("the server offers neither OAUTHBEARER nor XOAUTH2");
}

} // namespace

LoginPlan ChooseLogin(LoginMethod method, std::string_view saslMechanism,
                      const ServerOffer& offer) {
    switch (method) {
    case LoginMethod::UserPass:
        return {LoginKind::UserPass, std::string(), std::string()};
    case LoginMethod::Best:
        return ChooseBest(offer);
    case LoginMethod::Apop:
        return offer.apopTimestamp.empty()
                   ? None("the server's greeting holds no APOP time stamp")
                   : LoginPlan{LoginKind::Apop, std::string(), std::string()};
    case LoginMethod::Sasl:
        if (saslMechanism.empty()) {
            return None("no SASL mechanism is chosen");
        }
        return Offered(offer, saslMechanism)
                   ? Sasl(saslMechanism)
                   : None("the server does not offer SASL " + std::string(saslMechanism));
    case LoginMethod::OAuth2:
        return ChooseOAuth2(offer);
    }
    return None("the login method is unknown"); // not reached: every method is named above
}

} // namespace quillon
