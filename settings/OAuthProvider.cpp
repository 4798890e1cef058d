#include "settings/OAuthProvider.h"

#include "settings/TextCase.h"

#include <array>
#include <utility>

namespace quillon {

namespace {

constexpr std::array kKindWords = {
    std::pair{OAuthProviderKind::Microsoft, std::string_view("microsoft")},
    std::pair{OAuthProviderKind::Google, std::string_view("google")},
    std::pair{OAuthProviderKind::Other, std::string_view("other")},
};

constexpr std::string_view kMicrosoftBase = "https://login.microsoftonline.com/common/oauth2/v2.0/";

void Note(std::string& missing, bool lacking, std::string_view what) {
    if (lacking) {
        missing += missing.empty() ? "" : ", ";
        missing += what;
    }
}

} // namespace

std::optional<OAuthProviderKind> OAuthProviderKindFromWord(std::string_view word) {
    for (const auto& [kind, name] : kKindWords) {
        if (EqualsNoCase(word, name)) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string_view OAuthProviderKindWord(OAuthProviderKind kind) {
    for (const auto& [known, name] : kKindWords) {
        if (known == kind) {
            return name;
        }
    }
    return "other";
}

OAuthProvider WithOAuthPreset(OAuthProvider provider) {
    const std::string microsoft(kMicrosoftBase);
    switch (provider.kind) {
    case OAuthProviderKind::Microsoft:
        provider.authorizationUrl = microsoft + "authorize";
        provider.tokenUrl = microsoft + "token";
        provider.deviceUrl = microsoft + "devicecode";
        provider.scope = "https://outlook.office.com/POP.AccessAsUser.All offline_access";
        break;
    case OAuthProviderKind::Google:
        provider.authorizationUrl = "https://accounts.google.com/o/oauth2/v2/auth";
        provider.tokenUrl = "https://oauth2.googleapis.com/token";
        provider.deviceUrl = "https://oauth2.googleapis.com/device/code";
        provider.scope = "https://mail.google.com/";
        break;
    case OAuthProviderKind::Other:
        break;
    }
    return provider;
}

std::string MissingOAuthSettings(const OAuthProvider& provider, OAuthGrant grant) {
    std::string missing;
    Note(missing, provider.clientId.empty(), "no client id");
    Note(missing, grant == OAuthGrant::AuthorizationCode && provider.authorizationUrl.empty(),
         "no authorization URL");
    Note(missing, grant == OAuthGrant::DeviceCode && provider.deviceUrl.empty(),
         "no device authorization URL");
    Note(missing, provider.tokenUrl.empty(), "no token URL");
    Note(missing, grant != OAuthGrant::Refresh && provider.scope.empty(), "no scope");
    return missing;
}

} // namespace quillon
