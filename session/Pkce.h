// Proof Key for Code Exchange (RFC 7636) with the S256 method, and the random `state` of a sign-in.
#pragma once

#include <string>
#include <string_view>

namespace quillon {

struct PkcePair {
    std::string verifier;  // kept by the program, sent with the code
    std::string challenge; // sent with the authorization request
};

// A new verifier of 32 random bytes (43 characters) and its S256 challenge.
PkcePair MakePkcePair();

// BASE64URL(SHA-256(verifier)) without padding.
std::string PkceChallenge(std::string_view verifier);

// 32 random bytes in base64url, for the authorization request's `state`.
std::string RandomState();

} // namespace quillon
