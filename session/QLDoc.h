// The one document: owns the settings, the POP3 engine and the connection; runs the check cycle.
#pragma once

#include "platform/Alarm.h"
#include "platform/AsyncSocket.h"
#include "platform/CheckLock.h"
#include "platform/Clock.h"
#include "platform/Keyring.h"
#include "platform/Store.h"
#include "session/CheckCredentials.h"
#include "session/CheckReport.h"
#include "session/MailboxSecrets.h"
#include "session/Pop3Engine.h"
#include "session/Pop3Session.h"
#include "session/RefreshTokenSaves.h"
#include "settings/ConnectionSecurity.h"
#include "settings/LoginMethod.h"
#include "settings/SettingsRecord.h"
#include "settings/SettingsStorage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

class DocumentHost;
class QLCommandLineInfo;
class QLSocket;

// Where the document's connection stands; the engine's machines say where the conversation is.
//
//   state       waits for                                        sends               next
//   Idle        a due check, or "Check Mailbox"                  nothing             Preparing,
//                                                                                    Connecting
//   Preparing   the credentials: the system keyring's answer,    nothing             Idle, then
//               the password command, the refresh of the                             Connecting
//               access token, within the connection time-out
//   Connecting  the connection, within the connection time-out   nothing             Connected,
//                                                                                    Closing
//   Connected   each reply, within its time-out (the first one   the engine's        Closing
//               within the connection time-out)                  commands
//   Closing     nothing: the connection is being shut down       nothing             Idle
//
// Beyond the time rules, a check
// - gathers its credentials before it connects (GatherCredentials, then CheckCredentials): a
//   keyring that cannot be reached, a password command that fails, or a token that cannot be had
//   fails the check, and nothing falls back to another password; OAuth 2.0 over a plain
//   connection, or SASL with no mechanism, fails it at once;
// - starts only when the store could be read at start-up (a store or key file that exists but
//   cannot be read is never overwritten with defaults: nothing is stored while that holds);
// - never sends a user name or password that holds a line break: it fails before connecting;
// - holds the lock beside the store from before it connects until its end, so one copy of the
//   program checks a mailbox at a time, and reads the stored ids again once it holds it;
// - ends at once, as failed, when the connection is reset: Qt reports a reset like an orderly
//   close, and nothing is lost by not waiting for the reply time-out.
//
// A refusal of the login for a while ([IN-USE], [LOGIN-DELAY], [SYS/TEMP]) ends the check with
// "The server is busy: %s" and holds the next automatic attempt off as a time-out does.
//
// After the server refused the user name or password, automatic checks hold off for at least a
// minute, twice as long after each further refusal up to the check frequency; after three
// refusals in a row they pause until the settings change or a check is started by hand.
enum class ConnectionState : int32_t {
    Idle = 0,
    Connecting = 1,
    Connected = 2,
    Closing = 3,
    Preparing = 4,
};

class QLDoc final : public Pop3Session, private RefreshTokenKeeper {
public:
    // Builds the defaults, loads the UIDL store, then the stored settings (the record and the
    // connection security) over the defaults, all from `store`, which outlives the document. A
    // store that cannot be read is kept as the document's problem, and the settings stay the
    // defaults. The secrets that are kept in a keyring are in `keyring` (outliving the
    // document), or with none given in the system keyring.
    QLDoc(const Clock& clock, const Store& store, Keyring* keyring = nullptr);
    ~QLDoc();
    QLDoc(const QLDoc&) = delete;
    QLDoc& operator=(const QLDoc&) = delete;

    // The shell that shows status texts and owns the views; null shows nothing.
    void SetHost(DocumentHost* host) { m_host = host; }
    // The clock whose alarms time the OAuth 2.0 provider's answers, outliving the document; the
    // system's unless given.
    void UseAlarmClock(AlarmClock& clock);

    // A check by hand ("Check Mailbox", --check-now): it also ends a pause of the automatic
    // checks after refused logins.
    void StartCheck();
    // The "Check Mailbox" command: StartCheck, and when the settings name no mail server or user
    // name, the status line says which to set.
    void StartCheckByHand();
    void Tick();
    void OnConnected();
    void OnDataAvailable();
    void OnServerClosed();
    // The host name did not resolve (the look-up runs without blocking the UI).
    void OnHostNotFound();
    // The connection attempt failed (refused, unreachable). The attempt goes on to its time-out,
    // unless the document was told to end such an attempt at once.
    void OnConnectError(SocketError error);
    // A run that makes one check and ends wants a refused connection reported at once.
    void SetEndOnConnectError(bool on) { m_endOnConnectError = on; }
    // TLS is set up after STLS.
    void OnTlsEstablished();
    // TLS could not be set up: the attempt ends at once, held off like a time-out. `detail` says
    // why in the TLS library's words; it may belong to the socket, which this call destroys.
    void OnSecurityFailed(SocketError error, const std::string& detail);
    void ApplyCommandLine(const QLCommandLineInfo& info);
    void DeleteContents();
    bool OnNewDocument();
    bool SaveModified() { return true; }

    // Stores the settings record and, beside it, the connection security, where the secrets are
    // and the login settings, as the settings dialog's OK does; nothing while the store could not
    // be read at start-up. With the secrets in the keyring, the stored record holds no password.
    void StoreSettings();
    // The settings were changed by the user (the dialog's OK): a pause of the automatic checks
    // after refused logins ends.
    void OnSettingsChanged();

    // The secrets of the mailbox, where the settings keep them: the record (and the value beside
    // it) or the system keyring, under the record's user name and host. Each reports once; with
    // the keyring, later, through the event loop. A secret saved into the record is stored at once.
    void ReadSecret(SecretKind kind, MailboxSecrets::Done done);
    void SaveSecret(SecretKind kind, const std::string& value, MailboxSecrets::Done done);
    // Moves the secrets from where they were kept with the settings `before` (their place
    // `beforeInKeyring`) to the place `inKeyring` under the current settings, with `password` as
    // the password (none: the one kept before). On success the place is taken over and the
    // settings are stored; on failure nothing changed.
    void MoveSecrets(const SettingsRecord& before, bool beforeInKeyring, bool inKeyring,
                     std::optional<std::string> password, MailboxSecrets::Done done);
    // Whether the secrets are kept in the system keyring ("PasswordInKeyring").
    bool passwordInKeyring() const { return m_passwordInKeyring; }
    // The password given for this run alone (password:, --password-file), never stored.
    const std::optional<std::string>& runPassword() const { return m_runPassword; }
    // Automatic checks wait for a check by hand or changed settings after refused logins.
    bool automaticChecksPaused() const { return m_automaticChecksPaused; }

    // How the check logs in (kept beside the record, stored with it).
    LoginSettings& Login() { return m_login; }
    const LoginSettings& Login() const { return m_login; }
    // The mailbox's OAuth 2.0 client for these provider settings (a sign-in in the window uses
    // the page's), trusting the certificates the connection security names. A sign-in's refresh
    // token is stored at once.
    OAuthClient& OAuth(const OAuthProvider& provider);
    OAuthClient& OAuth() { return OAuth(m_login.provider); }
    // How a sign-in ended, once its refresh token is kept: a token that cannot be
    // kept (no keyring, no store) makes it a failure, since the next run would find no sign-in.
    void AfterSignIn(const OAuthResult& result, std::function<void(const OAuthResult&)> done);

    // Pop3Session
    SettingsRecord& Settings() override { return settings; }
    const SettingsRecord& Settings() const { return settings; }
    // The password the running check logs in with, as GatherCredentials found it.
    std::string Password() override { return m_checkPassword; }
    LoginMethod Method() const override { return m_login.method; }
    std::string SaslMechanism() const override { return m_login.saslMechanism; }
    std::string AccessToken() override { return m_checkAccessToken; }
    bool UsesPop3s() const override { return m_security.mode == SecurityMode::Pop3s; }
    void NoteServerBusy(std::string text) override { m_busyText = std::move(text); }
    int Receive(char* buffer, int size) override;
    void SendCommand(std::string_view text) override;
    void CloseConnection() override;
    void EndCheck(bool ok, int32_t retrievedCount) override;
    void NoteFailure(CheckOutcome outcome, std::string cause) override;
    bool UsesStls() const override { return m_security.mode == SecurityMode::Stls; }
    void StartTls() override;
    void FailSecurity(std::string cause) override;

    // How the connection is protected: kept beside the record, stored with it.
    ConnectionSecurity& Security() { return m_security; }
    const ConnectionSecurity& Security() const { return m_security; }
    // Whether a check that saved new messages tells the desktop: beside the record, stored with it.
    bool notifyNewMail() const { return m_notifyNewMail; }
    void SetNotifyNewMail(bool on) { m_notifyNewMail = on; }
    void NoteRemovalRefused(std::string cause) override;
    void NoteProgress(int32_t number, int32_t count) override;

    ConnectionState connectionState() const { return m_connectionState; }
    int32_t remainingPolls() const { return m_remainingPolls; }
    int64_t retryNotBefore() const { return m_retryNotBefore; }
    int64_t timeoutAt() const { return m_timeoutAt; }
    bool checkAttempted() const { return m_checkAttempted; }
    SocketError connectError() const { return m_connectError; }
    const std::string& title() const { return m_title; }
    const Pop3Engine& engine() const { return m_engine; }
    // Where the settings, the retrieved ids, the journal and the Tip of the Day are kept.
    const Store& store() const { return m_store; }
    // Saving runs on a worker thread beside the connection (see Pop3Engine::UseFileWorker).
    void UseFileWorker() { m_engine.UseFileWorker(); }
    // Told of the named moments of saving in every check; null for none.
    void SetCheckObserver(CheckObserver* observer) { m_newMail.SetNext(observer); }
    // The store or key file that could not be read at start-up, if any.
    const std::optional<StoreRead>& storeProblem() const { return m_storeProblem; }

private:
    // Everything that a check started by hand or by the schedule shares.
    void BeginCheck();
    // Fails a check whose login settings cannot work, before anything is gathered or sent.
    bool LoginSettingsUsable();
    // The check's credentials, gathered before it connects: the password given for this run;
    // else the stored one, from the record or the keyring, once the secrets are where the command
    // line asked for them (and only when the login needs it); then what CheckCredentials adds
    // (a password command, a refreshed token).
    void GatherCredentials();
    void MoveSecretsAsAsked(uint64_t round);
    void OnCredentialsGathered(uint64_t round, const SecretResult& result);
    void OnLoginCredentials(uint64_t round, const CredentialsResult& result);
    // Whether the check's login needs the stored password.
    bool NeedsStoredPassword() const;
    // The keyring did not answer, or answered with a failure: the check fails before it
    // connects, and the schedule holds off as after a time-out.
    void FailForKeyring(const std::string& problem);
    void FailForCredentials(const CredentialsResult& result);
    CheckCredentials& Credentials();
    // RefreshTokenKeeper: the mailbox's secret, where the settings keep it.
    void ReadRefreshToken(Read done) override;
    void KeepRefreshToken(const std::string& token) override;
    void ApplyLoginOptions(const QLCommandLineInfo& info);
    // After the server refused the credentials: the hold-off of the next automatic check, or
    // the pause after the third refusal in a row.
    void HoldOffAfterRefusal();
    void ShowStatus(const std::string& text);
    void NoteStoreRead(const StoreRead& read);
    // Shows and reports a store or key file that cannot be read.
    void RefuseForStore(const StoreRead& read);
    // A check that could start: false (shown and reported) when the login would break a command
    // line, another copy is checking, or the stored ids cannot be read again.
    bool MayConnect();
    bool TakeCheckLock();
    void Connect();
    // Closes the connection of a check that ends without EndCheck, and drops the check's lock.
    void AbandonConnection();
    // Tells the host how the check ended, with the last status text shown.
    void ReportEnd(CheckOutcome outcome, std::string cause);
    // A check that cannot start reports why without showing anything.
    void ReportNoStart(std::string cause);
    std::string HostText() const;
    bool NamesMailbox() const;
    bool IsCheckDue(int64_t now) const;
    bool WaitRanOut(int64_t now) const;
    // Ends a connection attempt or a wait for a reply that took too long: no QUIT, no EndCheck,
    // and the schedule holds off for a minute.
    void AbandonAfterTimeout(int64_t now);
    void CountDownPolls();
    // Connects as the connection security says: TLS from the start for POP3S, else plain.
    bool OpenConnection();
    // False, and the check reported as not started, when TLS is asked for and the trusted
    // certificate file holds no certificate.
    bool TrustedCertificatesReadable();
    void EndUnsecuredAttempt(std::string_view reason, std::string cause);
    void ApplySecurityOptions(const QLCommandLineInfo& info);

    const Clock& m_clock;
    const Store& m_store;
    DocumentHost* m_host = nullptr;
    int32_t m_remainingPolls = 0;
    int64_t m_retryNotBefore = 0;
    ConnectionState m_connectionState = ConnectionState::Idle;
    int64_t m_timeoutAt = 0;
    // Held while received data is processed and while the connection is closed. It is taken
    // again by the same thread when the engine, handling the reply to QUIT (or a close by the
    // server), calls CloseConnection from inside OnDataAvailable or OnServerClosed.
    std::recursive_mutex m_connectionLock;
    SettingsRecord settings; // the one record; reached through Settings()
    ConnectionSecurity m_security;
    bool m_notifyNewMail = true;
    NewMailCounter m_newMail; // of the running check, for its report
    Pop3Engine m_engine;
    bool m_checkAttempted = false;
    bool m_attemptedBeforeThisCheck = false; // m_checkAttempted when the running check started
    std::unique_ptr<QLSocket> m_socket;
    std::string m_title;
    std::string m_lastStatus;             // the last status text shown
    std::optional<CheckReport> m_failure; // why the running check fails, the first reason noted
    SocketError m_connectError = SocketError::SocketOk; // of the running connection attempt
    bool m_endOnConnectError = false;
    bool m_removalRefused = false; // by the server, in the running check
    std::optional<StoreRead> m_storeProblem;
    CheckLock m_checkLock;
    std::unique_ptr<Keyring> m_systemKeyring; // when none was given
    MailboxSecrets m_secrets;
    bool m_passwordInKeyring = false;
    std::optional<bool> m_keyringAsked; // keyring:on|off, until the secrets are there
    std::optional<std::string> m_runPassword;
    std::string m_checkPassword;           // of the running check only
    std::string m_checkAccessToken;        // of the running check only
    std::optional<std::string> m_busyText; // the server refused the login for a while
    uint64_t m_gatherRound = 0; // answers of an earlier round come too late and are dropped
    int64_t m_preparingUntil = 0;
    int m_refusalsInARow = 0;
    bool m_automaticChecksPaused = false;
    LoginSettings m_login;
    SystemAlarmClock m_systemAlarmClock;
    AlarmClock* m_alarmClock = &m_systemAlarmClock;
    std::unique_ptr<CheckCredentials> m_credentials; // made on first use
    RefreshTokenSaves m_tokenSaves;
};

} // namespace quillon
