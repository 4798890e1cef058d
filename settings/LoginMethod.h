// How the check logs in, and what it logs in with: values stored beside the settings record.
// "Authentication" (a DWORD) is the method; "SaslMechanism" (ASCII) the mechanism of method Sasl;
// "PasswordCommand" (UTF-8) a shell command whose first output line is the password; the OAuth 2.0
// provider's settings are values of their own (OAuthProviderStorage).
#pragma once

#include "platform/RegistryStore.h"
#include "platform/Store.h"
#include "settings/OAuthProvider.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

enum class LoginMethod : uint32_t {
    UserPass = 0, // USER and PASS, nothing asked before them: the default
    Best = 1,     // the strongest that the server offers (see ChooseLogin)
    Apop = 2,     // APOP with the greeting's time stamp
    Sasl = 3,     // AUTH with the mechanism named in the settings
    OAuth2 = 4,   // AUTH OAUTHBEARER or XOAUTH2 with an access token, over TLS only
};

// The SASL mechanisms that can be named for method Sasl, strongest first.
inline constexpr std::array<std::string_view, 5> kSaslMechanisms = {"SCRAM-SHA-256", "SCRAM-SHA-1",
                                                                    "CRAM-MD5", "PLAIN", "LOGIN"};

// The most bytes of the password command that are kept.
inline constexpr std::size_t kPasswordCommandLimit = 4095;

struct LoginSettings {
    LoginMethod method = LoginMethod::UserPass;
    std::string saslMechanism;   // of method Sasl: one of kSaslMechanisms, in capitals
    std::string passwordCommand; // empty: none
    OAuthProvider provider;      // of method OAuth2
};

// The method a stored number names; none for a number this version does not know.
std::optional<LoginMethod> LoginMethodFromNumber(uint32_t number);

// The method and mechanism of a command-line word: "user", "best", "apop", "oauth2" or
// "sasl=MECH" with MECH one of kSaslMechanisms (any case). None for anything else.
struct LoginChoiceWord {
    LoginMethod method = LoginMethod::UserPass;
    std::string saslMechanism;
};
std::optional<LoginChoiceWord> LoginMethodFromWord(std::string_view word);

// The mechanism of kSaslMechanisms that `name` spells in any case; none when it is not one.
std::optional<std::string_view> KnownSaslMechanism(std::string_view name);

// Replaces the settings with those stored in `store`, where there are any: the method, the
// mechanism, the password command and the provider. Never reports; a method or mechanism this
// version does not know counts as missing.
void LoadLoginSettings(const Store& store, LoginSettings& login);

// Stores every value of the settings. None is secret, so they are kept as they are. Never reports.
void SaveLoginSettings(const Store& store, const LoginSettings& login);
// Adds the writes of every value of the settings to `writes`.
void AddLoginSettingsWrites(StoreWrites& writes, const LoginSettings& login);

} // namespace quillon
