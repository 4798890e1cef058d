#include "settings/OAuthProviderStorage.h"

#include "settings/SettingsRecord.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillon {

namespace {

constexpr std::string_view kKindValueName = "OAuth2Provider";

// Each text setting and the value that holds it.
struct TextValue {
    std::string_view name;
    std::string OAuthProvider::*field;
};

constexpr TextValue kTextValues[] = {
    {"OAuth2ClientId", &OAuthProvider::clientId},
    {"OAuth2ClientSecret", &OAuthProvider::clientSecret},
    {"OAuth2AuthorizationUrl", &OAuthProvider::authorizationUrl},
    {"OAuth2TokenUrl", &OAuthProvider::tokenUrl},
    {"OAuth2DeviceUrl", &OAuthProvider::deviceUrl},
    {"OAuth2Scope", &OAuthProvider::scope},
};

std::string Cut(std::string_view text) {
    return std::string(text.substr(0, Utf8CutLength(text, kOAuthSettingLimit)));
}

} // namespace

void LoadOAuthProvider(const RegistryKey& registry, OAuthProvider& provider) {
    if (const std::optional<RegistryValue> kind = registry.QueryValue(kKindValueName)) {
        provider.kind = OAuthProviderKindFromWord(kind->data).value_or(provider.kind);
    }
    for (const TextValue& value : kTextValues) {
        if (const std::optional<RegistryValue> stored = registry.QueryValue(value.name)) {
            provider.*value.field = Cut(stored->data);
        }
    }
    provider = WithOAuthPreset(std::move(provider));
}

void AddOAuthProviderWrites(StoreWrites& writes, const OAuthProvider& provider) {
    writes.SetValue(kKindValueName, kRegBinary, OAuthProviderKindWord(provider.kind));
    for (const TextValue& value : kTextValues) {
        writes.SetValue(value.name, kRegBinary, Cut(provider.*value.field));
    }
}

} // namespace quillon
