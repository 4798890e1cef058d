#include "session/CheckCredentials.h"

#include <cstdio>
#include <utility>

namespace quillon {

namespace {

constexpr const char* kCommandFailed = "The password command failed";
constexpr const char* kSignInExpired = "Sign in again: the mailbox's sign-in has expired";
constexpr const char* kNotSignedIn = "Sign in first: the mailbox has not been signed in";
constexpr const char* kProviderRefused = "The OAuth 2.0 provider refused the sign-in";
constexpr const char* kProviderUnreachable = "Failed to connect to the OAuth 2.0 provider";
constexpr const char* kProviderBroken = "The OAuth 2.0 provider cannot be used";
constexpr const char* kSettingsIncomplete = "The OAuth 2.0 settings cannot be used";

CredentialsResult Failure(CheckOutcome outcome, std::string status, std::string cause,
                          bool holdOff = false) {
    return {false, {}, {}, outcome, std::move(status), std::move(cause), holdOff};
}

// How a command ended, in words.
std::string CommandEnd(const ShellCommandResult& result) {
    switch (result.end) {
    case ShellCommandResult::End::Exited:
        return result.status == 0 ? "it printed nothing"
                                  : "it ended with status " + std::to_string(result.status);
    case ShellCommandResult::End::Signalled:
        return "it was ended by signal " + std::to_string(result.status);
    case ShellCommandResult::End::NotStarted:
        return result.problem;
    }
    return result.problem;
}

// The check's outcome of getting a token: a refused or expired sign-in is refused credentials,
// an unreachable provider an unreachable server, a provider that cannot be trusted or read a
// broken server, unusable settings unusable settings.
CredentialsResult TokenFailure(const OAuthResult& result) {
    switch (result.outcome) {
    case OAuthOutcome::Ok:
        return {true, {}, result.accessToken, CheckOutcome::Succeeded, {}, {}, false};
    case OAuthOutcome::SignInExpired:
        return Failure(CheckOutcome::LoginRefused, kSignInExpired, result.cause);
    case OAuthOutcome::NotSignedIn:
        return Failure(CheckOutcome::LoginRefused, kNotSignedIn, result.cause);
    case OAuthOutcome::Refused:
    case OAuthOutcome::NotCompleted:
        return Failure(CheckOutcome::LoginRefused, kProviderRefused, result.cause);
    case OAuthOutcome::Unreachable:
        return Failure(CheckOutcome::ConnectFailed, kProviderUnreachable, result.cause, true);
    case OAuthOutcome::Untrusted:
    case OAuthOutcome::ProviderBroken:
        return Failure(CheckOutcome::ProtocolBroken, kProviderBroken, result.cause, true);
    case OAuthOutcome::SettingsUnusable:
    case OAuthOutcome::LocalFailure:
        return Failure(CheckOutcome::SettingsUnusable, kSettingsIncomplete, result.cause);
    }
    return Failure(CheckOutcome::SettingsUnusable, kSettingsIncomplete, result.cause);
}

bool OwnTokens(const OAuthProvider& provider) {
    return MissingOAuthSettings(provider, OAuthGrant::Refresh).empty();
}

} // namespace

CheckCredentials::CheckCredentials(AlarmClock& clock, RefreshTokenKeeper& keeper)
    : m_clock(clock), m_keeper(keeper), m_self(std::make_shared<CheckCredentials*>(this)) {}

CheckCredentials::~CheckCredentials() {
    *m_self = nullptr;
}

void CheckCredentials::Gather(const CredentialsRequest& request, Done done) {
    Cancel();
    m_done = std::move(done);
    const LoginSettings& login = request.login;
    if (login.method == LoginMethod::OAuth2) {
        if (OwnTokens(login.provider)) {
            return GetAccessToken(request);
        }
        if (!login.passwordCommand.empty()) {
            return RunPasswordCommand(login.passwordCommand, true);
        }
        return Finish(Failure(CheckOutcome::SettingsUnusable, kSettingsIncomplete,
                              MissingOAuthSettings(login.provider, OAuthGrant::Refresh)));
    }
    if (request.runPassword) {
        return Finish({true, *request.runPassword, {}, CheckOutcome::Succeeded, {}, {}, false});
    }
    if (!login.passwordCommand.empty()) {
        return RunPasswordCommand(login.passwordCommand, false);
    }
    Finish({true, request.storedPassword, {}, CheckOutcome::Succeeded, {}, {}, false});
}

void CheckCredentials::Cancel() {
    ++m_round;
    m_waiting = Waiting::Nothing;
    m_command.Kill();
    m_done = nullptr;
}

CredentialsResult CheckCredentials::TimedOut(int32_t seconds) const {
    char within[64];
    std::snprintf(within, sizeof within, "no answer within %d seconds", seconds);
    switch (m_waiting) {
    case Waiting::Command:
        return Failure(CheckOutcome::SettingsUnusable,
                       std::string(kCommandFailed) + ": it did not end: " + within, {});
    case Waiting::RefreshToken:
        return Failure(CheckOutcome::SettingsUnusable, "The refresh token cannot be read", within);
    case Waiting::AccessToken:
        return Failure(CheckOutcome::ConnectFailed, kProviderUnreachable, within, true);
    case Waiting::Nothing:
        break;
    }
    return Failure(CheckOutcome::SettingsUnusable, "The credentials cannot be gathered", within);
}

void CheckCredentials::RunPasswordCommand(const std::string& command, bool forToken) {
    m_waiting = Waiting::Command;
    const uint64_t round = m_round;
    m_command.Start(command, [this, round, forToken](const ShellCommandResult& result) {
        if (round == m_round) {
            OnCommandEnded(result, forToken);
        }
    });
}

// The first line of the output is the secret: a command that fails, or prints nothing, fails the
// check with what it said on standard error.
void CheckCredentials::OnCommandEnded(const ShellCommandResult& result, bool forToken) {
    const bool succeeded = result.end == ShellCommandResult::End::Exited && result.status == 0;
    if (!succeeded || result.firstOutputLine.empty()) {
        const bool said = !result.firstErrorLine.empty();
        const std::string status = std::string(kCommandFailed) + ": " +
                                   (said ? result.firstErrorLine : CommandEnd(result));
        return Finish(Failure(CheckOutcome::SettingsUnusable, status,
                              said && !succeeded ? CommandEnd(result) : std::string()));
    }
    CredentialsResult gathered{true, {}, {}, CheckOutcome::Succeeded, {}, {}, false};
    (forToken ? gathered.accessToken : gathered.password) = result.firstOutputLine;
    Finish(gathered);
}

// The stored refresh token is read before each check: another copy of the program (or a sign-in)
// may have replaced it. The client keeps its access token while the refresh token stays the same.
void CheckCredentials::GetAccessToken(const CredentialsRequest& request) {
    OAuth(request.login.provider, request.trustedCertificates);
    m_waiting = Waiting::RefreshToken;
    const uint64_t round = m_round;
    std::weak_ptr<CheckCredentials*> self = m_self;
    m_keeper.ReadRefreshToken(
        [self, round](bool ok, const std::string& token, const std::string& problem) {
            const auto alive = self.lock();
            if (!alive || *alive == nullptr || round != (*alive)->m_round) {
                return;
            }
            if (!ok) {
                return (*alive)->Finish(Failure(CheckOutcome::SettingsUnusable,
                                                "The refresh token cannot be read", problem));
            }
            (*alive)->OnRefreshTokenRead(token);
        });
}

void CheckCredentials::OnRefreshTokenRead(const std::string& token) {
    if (token != m_knownRefreshToken) {
        m_knownRefreshToken = token;
        m_oauth->SetRefreshToken(token);
    }
    m_waiting = Waiting::AccessToken;
    const uint64_t round = m_round;
    m_oauth->FreshAccessToken([this, round](const OAuthResult& result) {
        if (round == m_round) {
            OnAccessToken(result);
        }
    });
}

void CheckCredentials::OnAccessToken(const OAuthResult& result) {
    Finish(TokenFailure(result));
}

void CheckCredentials::Finish(const CredentialsResult& result) {
    m_waiting = Waiting::Nothing;
    if (Done done = std::exchange(m_done, nullptr)) {
        done(result);
    }
}

OAuthClient& CheckCredentials::OAuth(const OAuthProvider& provider,
                                     const std::string& trustedCertificates) {
    const auto same = [](const OAuthProvider& a, const OAuthProvider& b) {
        return a.kind == b.kind && a.clientId == b.clientId && a.clientSecret == b.clientSecret &&
               a.authorizationUrl == b.authorizationUrl && a.tokenUrl == b.tokenUrl &&
               a.deviceUrl == b.deviceUrl && a.scope == b.scope;
    };
    if (!m_oauth || !same(provider, m_oauthProvider) ||
        trustedCertificates != m_oauthCertificates) {
        m_oauth = std::make_unique<OAuthClient>(m_clock, provider, trustedCertificates);
        m_oauthProvider = provider;
        m_oauthCertificates = trustedCertificates;
        m_knownRefreshToken.clear();
        m_oauth->OnRefreshTokenChanged([this](const std::string& token) {
            m_knownRefreshToken = token;
            m_keeper.KeepRefreshToken(token);
        });
    }
    return *m_oauth;
}

void CheckCredentials::ForgetAccessToken() {
    if (m_oauth) {
        m_oauth->SetRefreshToken(m_knownRefreshToken);
    }
}

} // namespace quillon
