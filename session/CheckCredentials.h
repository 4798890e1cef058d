// What a check logs in with, gathered before it connects: the password (given for this run, the
// first output line of the password command, or the stored one), or with OAuth 2.0 an access
// token (from the mailbox's OAuth 2.0 client, refreshed when needed, or from the password command
// when the provider's settings are not filled in). Nothing gathered here is stored: a password
// from the command and every access token are for one check only.
#pragma once

#include "platform/Alarm.h"
#include "platform/ShellCommand.h"
#include "session/CheckReport.h"
#include "session/OAuthClient.h"
#include "settings/LoginMethod.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillon {

// Where the mailbox's refresh token is kept (the document's secrets). A read may answer later.
class RefreshTokenKeeper {
public:
    using Read = std::function<void(bool ok, const std::string& token, const std::string& problem)>;
    virtual void ReadRefreshToken(Read done) = 0;
    virtual void KeepRefreshToken(const std::string& token) = 0;

protected:
    ~RefreshTokenKeeper() = default;
};

struct CredentialsRequest {
    LoginSettings login;
    std::optional<std::string> runPassword; // given for this run: no command is run for it
    std::string storedPassword;
    std::string trustedCertificates; // also vouch for the OAuth 2.0 provider
};

struct CredentialsResult {
    bool ok = true;
    std::string password;    // of a password login
    std::string accessToken; // of OAuth 2.0
    // Of a failure: how the check ends, the status text, the cause, and whether the next
    // automatic attempt is held off (a provider that could not be reached).
    CheckOutcome outcome = CheckOutcome::Succeeded;
    std::string status;
    std::string cause;
    bool holdOff = false;
};

class CheckCredentials {
public:
    using Done = std::function<void(const CredentialsResult& result)>;

    // `clock` times the provider's answers; `keeper` outlives this object.
    CheckCredentials(AlarmClock& clock, RefreshTokenKeeper& keeper);
    ~CheckCredentials();
    CheckCredentials(const CheckCredentials&) = delete;
    CheckCredentials& operator=(const CheckCredentials&) = delete;

    // Gathers what the request's login needs; `done` is called once: at once when nothing has to
    // be waited for, else from the event loop. A gathering under way is dropped first.
    void Gather(const CredentialsRequest& request, Done done);
    // Drops the gathering under way (a running password command is killed); no Done for it.
    void Cancel();
    // Whether a gathering is under way.
    bool waiting() const { return m_waiting != Waiting::Nothing; }
    // The failure of a gathering that took longer than `seconds`: what it was waiting for.
    CredentialsResult TimedOut(int32_t seconds) const;

    // The OAuth 2.0 client of this provider, made anew when the provider or the trusted
    // certificate file changed; it knows the stored refresh token once ReadRefreshToken answered.
    OAuthClient& OAuth(const OAuthProvider& provider, const std::string& trustedCertificates);
    // The server refused the access token: the next check gets a new one.
    void ForgetAccessToken();

private:
    void RunPasswordCommand(const std::string& command, bool forToken);
    void OnCommandEnded(const ShellCommandResult& result, bool forToken);
    void GetAccessToken(const CredentialsRequest& request);
    void OnRefreshTokenRead(const std::string& token);
    void OnAccessToken(const OAuthResult& result);
    void Finish(const CredentialsResult& result);

    AlarmClock& m_clock;
    RefreshTokenKeeper& m_keeper;
    ShellCommand m_command;
    std::unique_ptr<OAuthClient> m_oauth;
    OAuthProvider m_oauthProvider;   // of m_oauth
    std::string m_oauthCertificates; // of m_oauth
    std::string m_knownRefreshToken; // what m_oauth was given, or handed out last
    enum class Waiting { Nothing, Command, RefreshToken, AccessToken } m_waiting = Waiting::Nothing;
    uint64_t m_round = 0; // answers for an earlier gathering are dropped
    Done m_done;
    // Shared with the keeper's answers under way: cleared when this object goes, so they do
    // nothing.
    std::shared_ptr<CheckCredentials*> m_self;
};

} // namespace quillon
