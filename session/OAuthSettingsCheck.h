// Whether the provider settings can be used for a grant: complete, and every endpoint it uses on
// https, or on http only at a loopback address (127.0.0.0/8, ::1, localhost), where nothing
// leaves the machine (RFC 8252 loopback redirects, local providers).
#pragma once

#include "settings/OAuthProvider.h"

#include <string>
#include <string_view>

namespace quillon {

// Why the endpoint cannot be used, in words; empty when it can.
std::string EndpointProblem(std::string_view name, std::string_view url);

// What keeps the grant from being used: missing settings or unusable endpoints, in words; empty
// when the settings are usable.
std::string OAuthSettingsProblem(const OAuthProvider& provider, OAuthGrant grant);

} // namespace quillon
