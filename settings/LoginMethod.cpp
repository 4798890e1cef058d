#include "settings/LoginMethod.h"

#include "platform/RegistryStore.h"
#include "settings/OAuthProviderStorage.h"
#include "settings/SettingsRecord.h"
#include "settings/SettingsStorage.h"
#include "settings/TextCase.h"

#include <utility>

namespace quillon {

namespace {

constexpr std::string_view kMethodValueName = "Authentication";
constexpr std::string_view kMechanismValueName = "SaslMechanism";
constexpr std::string_view kPasswordCommandValueName = "PasswordCommand";
constexpr std::string_view kSaslWordPrefix = "sasl=";

std::string CutCommand(std::string_view command) {
    return std::string(command.substr(0, Utf8CutLength(command, kPasswordCommandLimit)));
}

} // namespace

std::optional<LoginMethod> LoginMethodFromNumber(uint32_t number) {
    for (const LoginMethod method : {LoginMethod::UserPass, LoginMethod::Best, LoginMethod::Apop,
                                     LoginMethod::Sasl, LoginMethod::OAuth2}) {
        if (static_cast<uint32_t>(method) == number) {
            return method;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> KnownSaslMechanism(std::string_view name) {
    for (const std::string_view mechanism : kSaslMechanisms) {
        if (EqualsNoCase(name, mechanism)) {
            return mechanism;
        }
    }
    return std::nullopt;
}

std::optional<LoginChoiceWord> LoginMethodFromWord(std::string_view word) {
    for (const auto& [name, method] :
         {std::pair{"user", LoginMethod::UserPass}, std::pair{"best", LoginMethod::Best},
          std::pair{"apop", LoginMethod::Apop}, std::pair{"oauth2", LoginMethod::OAuth2}}) {
        if (EqualsNoCase(word, name)) {
            return LoginChoiceWord{method, std::string()};
        }
    }
    const std::size_t prefix = kSaslWordPrefix.size();
    if (word.size() > prefix && EqualsNoCase(word.substr(0, prefix), kSaslWordPrefix)) {
        if (const std::optional<std::string_view> known = KnownSaslMechanism(word.substr(prefix))) {
            return LoginChoiceWord{LoginMethod::Sasl, std::string(*known)};
        }
    }
    return std::nullopt;
}

void LoadLoginSettings(const Store& store, LoginSettings& login) {
    const RegistryKey registry = OpenProgramKey(store);
    if (const std::optional<uint32_t> number = registry.QueryDword(kMethodValueName)) {
        login.method = LoginMethodFromNumber(*number).value_or(login.method);
    }
    if (const std::optional<RegistryValue> mechanism = registry.QueryValue(kMechanismValueName)) {
        login.saslMechanism = std::string(KnownSaslMechanism(mechanism->data).value_or(""));
    }
    if (const std::optional<RegistryValue> command =
            registry.QueryValue(kPasswordCommandValueName)) {
        login.passwordCommand = CutCommand(command->data);
    }
    LoadOAuthProvider(registry, login.provider);
}

void SaveLoginSettings(const Store& store, const LoginSettings& login) {
    StoreWrites writes;
    AddLoginSettingsWrites(writes, login);
    CommitProgramWrites(store, writes);
}

void AddLoginSettingsWrites(StoreWrites& writes, const LoginSettings& login) {
    writes.SetDword(kMethodValueName, static_cast<uint32_t>(login.method));
    writes.SetValue(kMechanismValueName, kRegBinary, login.saslMechanism);
    writes.SetValue(kPasswordCommandValueName, kRegBinary, CutCommand(login.passwordCommand));
    AddOAuthProviderWrites(writes, login.provider);
}

} // namespace quillon
