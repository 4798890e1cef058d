#include "session/QLDoc.h"

#include "platform/TrustedRoots.h"
#include "session/DocumentHost.h"
#include "session/PrintableText.h"
#include "session/QLCommandLineInfo.h"
#include "session/QLSocket.h"
#include "session/SecurityFailure.h"
#include "settings/NewMailNotice.h"
#include "settings/SecretValue.h"
#include "settings/SettingsStorage.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace quillon {

namespace {

// No automatic check starts this soon after start-up, nor this soon after a time-out.
constexpr int64_t kStartUpDelay = 30;
constexpr int64_t kRetryHoldOff = 60;
// Automatic checks pause after this many refused logins in a row.
constexpr int kRefusalsBeforePause = 3;

constexpr const char* kKeyringUnreachable = "The system keyring cannot be reached";
constexpr const char* kChecksPaused =
    "Automatic checks paused: the server refused the user name or password";

// Piece size for draining a connection that is being closed.
constexpr int kDrainPiece = 4096;

constexpr const char* kLineBreakCause = "the user name or password holds a line break";

bool HoldsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A line break would end the USER or PASS command early and send the rest as commands of its own.
bool LoginHoldsLineBreak(const SettingsRecord& settings, std::string_view password) {
    return HoldsLineBreak(GetText(settings.userName)) || HoldsLineBreak(password);
}

Keyring& KeyringToUse(Keyring* given, std::unique_ptr<Keyring>& own) {
    if (given == nullptr) {
        own = std::make_unique<SystemKeyring>();
        return *own;
    }
    return *given;
}

std::string StoreProblemText(const StoreRead& read) {
    return read.keyFile ? "The settings key file " + read.path + " cannot be used"
                        : "The settings store " + read.path + " cannot be read";
}

} // namespace

// Nothing more is loaded once a file has proved unreadable: the settings stay the defaults.
QLDoc::QLDoc(const Clock& clock, const Store& store, Keyring* keyring)
    : m_clock(clock), m_store(store), m_engine(*this, store),
      m_secrets(store, KeyringToUse(keyring, m_systemKeyring)) {
    m_engine.SetObserver(&m_newMail);
    m_retryNotBefore = m_clock.Now() + kStartUpDelay;
    NoteStoreRead(m_engine.firstLoad());
    if (!m_storeProblem) {
        NoteStoreRead(LoadSettings(m_store, settings));
    }
    if (!m_storeProblem) {
        LoadConnectionSecurity(m_store, m_security);
        m_notifyNewMail = LoadNotifyNewMail(m_store);
        m_passwordInKeyring = LoadPasswordInKeyring(m_store);
        LoadLoginSettings(m_store, m_login);
    }
}

void QLDoc::NoteStoreRead(const StoreRead& read) {
    if (read.outcome == StoreReadOutcome::Unusable && !m_storeProblem) {
        m_storeProblem = read;
    }
}

QLDoc::~QLDoc() = default;

std::string QLDoc::HostText() const {
    return std::string(GetText(settings.host));
}

bool QLDoc::NamesMailbox() const {
    return !GetText(settings.host).empty() && !GetText(settings.userName).empty();
}

// A status text may repeat what a server said: it is shown as printable text only.
void QLDoc::ShowStatus(const std::string& text) {
    m_lastStatus = PrintableText(text);
    if (m_host != nullptr) {
        m_host->SetStatusText(m_lastStatus);
    }
}

void QLDoc::ReportEnd(CheckOutcome outcome, std::string cause) {
    CheckReport report{outcome, m_lastStatus, std::move(cause), m_newMail.Take()};
    if (m_host != nullptr) {
        m_host->OnCheckEnded(report);
    }
}

void QLDoc::ReportNoStart(std::string cause) {
    if (m_host != nullptr) {
        m_host->OnCheckEnded(
            CheckReport{CheckOutcome::SettingsUnusable, std::string(), std::move(cause)});
    }
}

void QLDoc::NoteFailure(CheckOutcome outcome, std::string cause) {
    if (!m_failure) {
        m_failure = CheckReport{outcome, std::string(), std::move(cause)};
    }
}

void QLDoc::NoteRemovalRefused(std::string cause) {
    m_removalRefused = true;
    NoteFailure(CheckOutcome::ProtocolBroken, std::move(cause));
}

void QLDoc::NoteProgress(int32_t number, int32_t count) {
    char text[64];
    std::snprintf(text, sizeof text, "Retrieving message %d of %d", number, count);
    ShowStatus(text);
}

void QLDoc::StartCheck() {
    m_automaticChecksPaused = false;
    BeginCheck();
}

// The settings are the defaults while the store's problem holds, so it is told before anything
// that looks at them.
void QLDoc::BeginCheck() {
    if (m_storeProblem) {
        RefuseForStore(*m_storeProblem);
        return;
    }
    if (!NamesMailbox()) {
        ReportNoStart(GetText(settings.host).empty() ? "no host is set" : "no user name is set");
        return;
    }
    if (m_connectionState != ConnectionState::Idle || !TrustedCertificatesReadable()) {
        return;
    }
    m_failure.reset();
    m_removalRefused = false;
    m_connectError = SocketError::SocketOk;
    m_busyText.reset();
    if (!LoginSettingsUsable()) {
        return;
    }
    m_connectionState = ConnectionState::Preparing;
    m_preparingUntil = m_clock.Now() + settings.connectionTimeout;
    GatherCredentials();
}

// Nothing of these would work, whatever the server offers: the check fails before anything is
// gathered, and nothing is held off.
bool QLDoc::LoginSettingsUsable() {
    std::string why;
    if (m_login.method == LoginMethod::OAuth2 && m_security.mode == SecurityMode::None) {
        why = "OAuth 2.0 is used over TLS only: choose STLS or POP3S";
    } else if (m_login.method == LoginMethod::Sasl && m_login.saslMechanism.empty()) {
        why = "no SASL mechanism is chosen";
    }
    if (why.empty()) {
        return true;
    }
    ShowStatus("Failed to connect to " + HostText() + ": " + why);
    ReportEnd(CheckOutcome::SettingsUnusable, std::string());
    return false;
}

void QLDoc::GatherCredentials() {
    const uint64_t round = ++m_gatherRound;
    if (m_keyringAsked && *m_keyringAsked != m_passwordInKeyring) {
        MoveSecretsAsAsked(round);
        return;
    }
    if (m_runPassword || !NeedsStoredPassword()) {
        OnCredentialsGathered(round, {true, m_runPassword.value_or(""), std::string()});
        return;
    }
    m_secrets.Read(SecretKind::Password, {m_passwordInKeyring, &settings},
                   [this, round](const SecretResult& read) { OnCredentialsGathered(round, read); });
}

// OAuth 2.0 logs in with a token, and a password command replaces the stored password: the
// keyring is not asked for what the check does not send.
bool QLDoc::NeedsStoredPassword() const {
    return m_login.method != LoginMethod::OAuth2 && m_login.passwordCommand.empty();
}

// keyring:on or keyring:off: the secrets go where the command line put them before the first
// check reads them, and the settings are stored with them, so that the record never holds a
// password that the keyring holds too.
void QLDoc::MoveSecretsAsAsked(uint64_t round) {
    const bool inKeyring = *m_keyringAsked;
    m_secrets.Move(settings, m_passwordInKeyring, settings, inKeyring, std::nullopt,
                   [this, round, inKeyring](const SecretResult& moved) {
                       if (round != m_gatherRound) {
                           return;
                       }
                       if (!moved.ok) {
                           return OnCredentialsGathered(round, moved);
                       }
                       m_passwordInKeyring = inKeyring;
                       m_keyringAsked.reset();
                       StoreSettings();
                       GatherCredentials();
                   });
}

void QLDoc::OnCredentialsGathered(uint64_t round, const SecretResult& result) {
    if (round != m_gatherRound || m_connectionState != ConnectionState::Preparing) {
        return; // the check has given up waiting, or the document was closed
    }
    if (!result.ok) {
        m_connectionState = ConnectionState::Idle;
        FailForKeyring(result.problem);
        return;
    }
    const CredentialsRequest request{m_login, m_runPassword, result.value,
                                     m_security.trustedCertificates};
    Credentials().Gather(request, [this, round](const CredentialsResult& gathered) {
        OnLoginCredentials(round, gathered);
    });
}

void QLDoc::OnLoginCredentials(uint64_t round, const CredentialsResult& result) {
    if (round != m_gatherRound || m_connectionState != ConnectionState::Preparing) {
        return; // the check has given up waiting, or the document was closed
    }
    m_connectionState = ConnectionState::Idle;
    if (!result.ok) {
        return FailForCredentials(result);
    }
    m_checkPassword = result.password;
    m_checkAccessToken = result.accessToken;
    if (MayConnect()) {
        Connect();
    }
}

// A provider that cannot be reached is an unreachable server: the schedule holds off.
void QLDoc::FailForCredentials(const CredentialsResult& result) {
    if (result.holdOff) {
        m_retryNotBefore = m_clock.Now() + kRetryHoldOff;
    }
    ShowStatus(result.status);
    ReportEnd(result.outcome, result.cause);
}

CheckCredentials& QLDoc::Credentials() {
    if (!m_credentials) {
        RefreshTokenKeeper& keeper = *this;
        m_credentials = std::make_unique<CheckCredentials>(*m_alarmClock, keeper);
    }
    return *m_credentials;
}

void QLDoc::UseAlarmClock(AlarmClock& clock) {
    m_alarmClock = &clock;
    m_credentials.reset();
}

OAuthClient& QLDoc::OAuth(const OAuthProvider& provider) {
    return Credentials().OAuth(provider, m_security.trustedCertificates);
}

void QLDoc::ReadRefreshToken(Read done) {
    ReadSecret(SecretKind::RefreshToken, [done = std::move(done)](const SecretResult& read) {
        done(read.ok, read.value, read.problem);
    });
}

// A token that cannot be kept stays in memory: this run goes on with it, and a sign-in that
// brought it says that it was not kept.
void QLDoc::KeepRefreshToken(const std::string& token) {
    m_tokenSaves.Begin();
    if (m_storeProblem) {
        m_tokenSaves.End(false, StoreProblemText(*m_storeProblem));
        return;
    }
    SaveSecret(SecretKind::RefreshToken, token, [this](const SecretResult& saved) {
        m_tokenSaves.End(saved.ok, saved.problem.empty() ? "no answer" : saved.problem);
    });
}

void QLDoc::AfterSignIn(const OAuthResult& result, std::function<void(const OAuthResult&)> done) {
    if (result.outcome != OAuthOutcome::Ok) {
        done(result);
        return;
    }
    m_tokenSaves.WhenKept([result, done = std::move(done)](bool ok, const std::string& problem) {
        done(ok ? result
                : OAuthResult{OAuthOutcome::LocalFailure,
                              "the refresh token cannot be kept: " + problem,
                              {}});
    });
}

// The schedule starts nothing without them and says nothing; the command says what is missing.
void QLDoc::StartCheckByHand() {
    if (!m_storeProblem && !NamesMailbox()) {
        ShowStatus(GetText(settings.host).empty() ? "Set the mail server in Options first"
                                                  : "Set the user name in Options first");
    }
    StartCheck();
}

void QLDoc::FailForKeyring(const std::string& problem) {
    m_retryNotBefore = m_clock.Now() + kRetryHoldOff;
    ShowStatus(kKeyringUnreachable);
    ReportEnd(CheckOutcome::SettingsUnusable, problem.empty() ? "no answer" : problem);
}

void QLDoc::RefuseForStore(const StoreRead& read) {
    ShowStatus(StoreProblemText(read));
    ReportEnd(CheckOutcome::SettingsUnusable, read.problem); // the status names the file
}

// Nothing is attempted here, so the check counts as not attempted and nothing is held off.
bool QLDoc::MayConnect() {
    if (LoginHoldsLineBreak(settings, m_checkPassword)) {
        ShowStatus("Failed to connect to " + HostText() + ": " + kLineBreakCause);
        ReportEnd(CheckOutcome::SettingsUnusable, std::string());
        return false;
    }
    return TakeCheckLock();
}

bool QLDoc::TakeCheckLock() {
    const std::string lockPath = CheckLockPath(m_store.path());
    const CheckLock::Result taken = m_checkLock.Take(lockPath);
    if (taken == CheckLock::Result::HeldElsewhere) {
        ShowStatus("Another copy of Quillon is checking this mailbox");
        ReportEnd(CheckOutcome::AnotherCopyChecking, "another copy holds the lock " + lockPath);
        return false;
    }
    if (taken == CheckLock::Result::NotARegularFile) {
        ShowStatus("The lock file " + lockPath + " is not a regular file");
        ReportEnd(CheckOutcome::SettingsUnusable, "remove " + lockPath + " and check again");
        return false;
    }
    // Another copy may have saved messages since this one read the store; what a check that
    // ended early left is finished before this one connects.
    const StoreRead read = m_engine.PrepareCheck();
    if (read.outcome == StoreReadOutcome::Unusable) {
        m_checkLock.Release();
        RefuseForStore(read);
        return false;
    }
    return true;
}

void QLDoc::Connect() {
    ShowStatus("Connecting to " + HostText());
    m_socket = std::make_unique<QLSocket>(*this);
    // A plain connection never loads the TLS library.
    if (m_socket->Create(m_security.mode != SecurityMode::None) && OpenConnection()) {
        m_timeoutAt = m_clock.Now() + settings.connectionTimeout;
        m_connectionState = ConnectionState::Connecting;
        m_attemptedBeforeThisCheck = m_checkAttempted;
        m_checkAttempted = true;
        return;
    }
    m_socket.reset();
    m_checkLock.Release();
    ShowStatus("Failed to connect to " + HostText());
    ReportEnd(CheckOutcome::ConnectFailed, "the connection could not be started");
}

bool QLDoc::OpenConnection() {
    if (m_security.mode == SecurityMode::None) {
        return m_socket->Connect(GetText(settings.host), settings.port);
    }
    if (!m_socket->SetTrustedCertificates(m_security.trustedCertificates)) {
        return false;
    }
    return m_security.mode == SecurityMode::Pop3s
               ? m_socket->ConnectEncrypted(GetText(settings.host), settings.port)
               : m_socket->Connect(GetText(settings.host), settings.port);
}

// A file that cannot vouch for any server would make every attempt fail in the same way: the check
// does not connect, and tries again after the hold-off. So would the files the environment names
// when the settings name none.
bool QLDoc::TrustedCertificatesReadable() {
    if (m_security.mode == SecurityMode::None) {
        return true;
    }
    const TrustedRoots roots = TrustedRootsFor(m_security.trustedCertificates);
    if (roots.AreTheSystems() || HoldsACertificate(roots)) {
        return true;
    }
    m_retryNotBefore = m_clock.Now() + kRetryHoldOff;
    ShowStatus("Failed to connect to " + HostText() + ": " +
               std::string(kCertificatesUnreadableReason));
    ReportEnd(CheckOutcome::SettingsUnusable, roots.origin);
    return false;
}

bool QLDoc::IsCheckDue(int64_t now) const {
    return now >= int64_t{settings.lastCheckTime} + 60 * int64_t{settings.checkFrequency};
}

bool QLDoc::WaitRanOut(int64_t now) const {
    return m_timeoutAt > 0 && now >= m_timeoutAt;
}

void QLDoc::Tick() {
    const int64_t now = m_clock.Now();
    switch (m_connectionState) {
    case ConnectionState::Idle:
        // Without a mail server or user name no check can start: the schedule tries none, so a
        // run without a window does not report the same missing setting every second.
        if (IsCheckDue(now) && settings.autoCheckEnabled != 0 && now >= m_retryNotBefore &&
            !m_automaticChecksPaused && NamesMailbox()) {
            m_retryNotBefore = 0;
            BeginCheck();
        }
        break;
    case ConnectionState::Preparing:
        if (now >= m_preparingUntil) {
            ++m_gatherRound; // an answer that still comes is dropped
            m_connectionState = ConnectionState::Idle;
            if (Credentials().waiting()) {
                const CredentialsResult late = Credentials().TimedOut(settings.connectionTimeout);
                Credentials().Cancel();
                FailForCredentials(late);
                break;
            }
            char text[96];
            std::snprintf(text, sizeof text, "no answer within %d seconds",
                          settings.connectionTimeout);
            FailForKeyring(text);
        }
        break;
    case ConnectionState::Connecting:
        if (WaitRanOut(now)) {
            AbandonAfterTimeout(now);
            char text[160];
            std::snprintf(
                text, sizeof text, "Failed to Connect to %s within %lu seconds.",
                HostText().c_str(),
                static_cast<unsigned long>(static_cast<uint32_t>(settings.connectionTimeout)));
            ShowStatus(text);
            ReportEnd(CheckOutcome::ConnectFailed, m_connectError == SocketError::ConnectionRefused
                                                       ? "connection refused"
                                                       : "no connection within the time-out");
        }
        break;
    case ConnectionState::Connected:
        if (WaitRanOut(now)) {
            AbandonAfterTimeout(now);
            ShowStatus("Server didn't respond");
            ReportEnd(CheckOutcome::ServerSilent, "no reply within the time-out");
        }
        break;
    case ConnectionState::Closing:
        break;
    }
}

void QLDoc::AbandonAfterTimeout(int64_t now) {
    m_timeoutAt = 0;
    m_retryNotBefore = now + kRetryHoldOff;
    AbandonConnection();
}

void QLDoc::AbandonConnection() {
    m_engine.Abandon(); // what arrived whole is kept, before the lock is given up
    CloseConnection();
    m_checkLock.Release();
}

void QLDoc::OnConnected() {
    if (m_connectionState != ConnectionState::Connecting) {
        return;
    }
    // timeoutAt keeps the connection time-out: the greeting must come within it.
    m_connectionState = ConnectionState::Connected;
    ShowStatus("Connected to " + HostText());
    m_engine.Reset();
}

void QLDoc::OnHostNotFound() {
    if (m_connectionState != ConnectionState::Connecting) {
        return;
    }
    // Known at once, so no hold-off: while the check is due the next tick tries again. A name
    // that does not resolve is a connection that could not even be attempted.
    m_checkAttempted = m_attemptedBeforeThisCheck;
    AbandonConnection();
    ShowStatus("Failed to connect to " + HostText());
    ReportEnd(CheckOutcome::HostNotFound, "host not found");
}

void QLDoc::OnConnectError(SocketError error) {
    if (m_connectionState != ConnectionState::Connecting) {
        return;
    }
    m_connectError = error;
    if (!m_endOnConnectError) {
        return; // the connection time-out ends the attempt
    }
    AbandonConnection();
    ShowStatus("Failed to connect to " + HostText());
    ReportEnd(CheckOutcome::ConnectFailed, error == SocketError::ConnectionRefused
                                               ? "connection refused"
                                               : "the connection failed");
}

void QLDoc::OnDataAvailable() {
    std::lock_guard lock(m_connectionLock);
    if (m_connectionState == ConnectionState::Connected) {
        m_timeoutAt = m_clock.Now() + settings.responseTimeout;
    }
    m_engine.ReadAndDispatch();
}

// A connection reset comes here too: Qt reports it like an orderly close. The check then ends at
// once as failed instead of waiting for the reply time-out, as the check cycle would for a reset
// reported with an error; a failed check stores nothing, so nothing is lost by ending it early.
void QLDoc::OnServerClosed() {
    std::lock_guard lock(m_connectionLock);
    m_engine.OnServerClosed();
    // Nothing more can arrive on this connection: make sure it is gone, so that no reply
    // time-out reports on a check that has already ended.
    if (m_socket) {
        AbandonConnection();
    }
}

void QLDoc::StartTls() {
    // Setting up TLS is part of making the connection: the connection time-out covers it.
    m_timeoutAt = m_clock.Now() + settings.connectionTimeout;
    if (!m_socket || !m_socket->StartTls()) {
        OnSecurityFailed(SocketError::HandshakeFailed, "TLS cannot be started");
    }
}

void QLDoc::OnTlsEstablished() {
    std::lock_guard lock(m_connectionLock);
    if (m_connectionState == ConnectionState::Connected) {
        m_engine.OnTlsEstablished();
    }
}

void QLDoc::OnSecurityFailed(SocketError error, const std::string& detail) {
    if (m_connectionState == ConnectionState::Idle) {
        return;
    }
    // The cause is copied out before the socket, which may own `detail`, is closed.
    EndUnsecuredAttempt(SecurityFailureReason(error), std::string(detail));
}

void QLDoc::FailSecurity(std::string cause) {
    EndUnsecuredAttempt(kStlsRefusedReason, std::move(cause));
}

// Nothing more is said to the server, and nothing of the login was sent. The same server would
// refuse the same way at once, so the schedule holds off as after a time-out. The status names
// the reason, so the cause adds only what it does not say: the TLS library's or the server's
// words.
void QLDoc::EndUnsecuredAttempt(std::string_view reason, std::string cause) {
    AbandonAfterTimeout(m_clock.Now());
    ShowStatus("Failed to connect to " + HostText() + ": " + std::string(reason));
    const std::string said = std::string(reason) + ": ";
    ReportEnd(CheckOutcome::ProtocolBroken,
              cause.starts_with(said) ? cause.substr(said.size()) : std::move(cause));
}

int QLDoc::Receive(char* buffer, int size) {
    if (!m_socket) {
        return -1;
    }
    return m_socket->Receive(buffer, size);
}

void QLDoc::SendCommand(std::string_view text) {
    m_timeoutAt = m_clock.Now() + settings.responseTimeout;
    if (m_socket) {
        m_socket->Send(text.data(), static_cast<int>(text.size()));
    }
}

void QLDoc::CloseConnection() {
    std::lock_guard lock(m_connectionLock);
    m_connectionState = ConnectionState::Closing;
    m_timeoutAt = 0;
    if (std::unique_ptr<QLSocket> socket = std::move(m_socket)) {
        socket->ShutDownSend();
        // What is still queued for us is read and thrown away: it reaches nobody.
        char discard[kDrainPiece];
        while (socket->Receive(discard, sizeof discard) > 0) {
        }
        socket->Close();
    }
    m_connectionState = ConnectionState::Idle;
}

// The engine has closed the connection and written the store; the lock is dropped once the
// settings are stored too, before the report, which may start the next check.
void QLDoc::EndCheck(bool ok, int32_t retrievedCount) {
    settings.lastCheckTime = static_cast<int32_t>(m_clock.Now());
    StoreSettings();
    m_checkLock.Release();
    m_retryNotBefore = 0;
    if (!ok && m_busyText) {
        ShowStatus("The server is busy: " + *m_busyText);
        m_retryNotBefore = m_clock.Now() + kRetryHoldOff;
    } else if (!ok) {
        ShowStatus("Failed to retrieve messages");
    } else if (retrievedCount <= 0) {
        // The deletions sent were those an earlier check owed: its messages are still there.
        ShowStatus(m_removalRefused
                       ? "No new messages, but the server refused to remove those retrieved before"
                       : "No new messages");
    } else {
        char text[128];
        std::snprintf(text, sizeof text, "Retrieved %ld new message%s%s",
                      static_cast<long>(retrievedCount), retrievedCount == 1 ? "" : "s",
                      m_removalRefused ? ", but the server refused to remove them" : "");
        ShowStatus(text);
    }
    const CheckOutcome outcome = m_failure ? m_failure->outcome
                                 : ok      ? CheckOutcome::Succeeded
                                           : CheckOutcome::ProtocolBroken;
    if (outcome == CheckOutcome::LoginRefused) {
        HoldOffAfterRefusal();
    } else {
        m_refusalsInARow = 0;
    }
    if (outcome == CheckOutcome::LoginRefused && m_login.method == LoginMethod::OAuth2) {
        Credentials().ForgetAccessToken(); // the next check does not offer it again
    }
    m_checkPassword.clear();
    m_checkAccessToken.clear();
    ReportEnd(outcome, m_failure ? m_failure->cause : std::string());
    m_failure.reset();
    CountDownPolls();
}

// A server locks an account after a few wrong passwords within minutes: the same password is not
// sent again at once. 60 s, 120 s, ..., but never longer than the check frequency asks for.
void QLDoc::HoldOffAfterRefusal() {
    ++m_refusalsInARow;
    if (m_refusalsInARow >= kRefusalsBeforePause) {
        m_automaticChecksPaused = true;
        ShowStatus(kChecksPaused);
        return;
    }
    const int64_t interval = 60 * int64_t{std::max(settings.checkFrequency, 0)};
    const int64_t doubled = kRetryHoldOff << (m_refusalsInARow - 1);
    m_retryNotBefore = m_clock.Now() + std::max(kRetryHoldOff, std::min(doubled, interval));
}

void QLDoc::OnSettingsChanged() {
    m_refusalsInARow = 0;
    m_automaticChecksPaused = false;
}

void QLDoc::CountDownPolls() {
    if (m_remainingPolls <= 0) {
        return;
    }
    --m_remainingPolls;
    if (m_remainingPolls == 0 && m_host != nullptr) {
        m_host->PostCloseRequest();
    }
}

void QLDoc::ApplyCommandLine(const QLCommandLineInfo& info) {
    const auto copy = [](auto& area, const std::string& value, std::size_t limit) {
        if (value != "!") {
            SetText(area, value, limit);
        }
    };
    copy(settings.host, info.optHost, kHostLimit);
    copy(settings.userName, info.optLogin, kUserNameLimit);
    // A password given for the run is used for the run alone: the stored one stays as it was.
    if (info.optPassword != "!") {
        m_runPassword = info.optPassword.substr(0, kPasswordLimit);
    }
    if (info.passwordFromFile) { // replaces password:, whatever its text
        m_runPassword = info.passwordFromFile->substr(0, kPasswordLimit);
    }
    if (info.optKeyring) {
        m_keyringAsked = info.optKeyring;
    }
    copy(settings.fileSuffix, info.optExtension, kFileSuffixLimit);
    copy(settings.saveDirectory, info.optDirectory, kSaveDirectoryLimit);
    if (info.optFreq != -1) {
        settings.checkFrequency = info.optFreq;
    }
    if (info.optPolls != -1) {
        m_remainingPolls = info.optPolls;
    }
    m_notifyNewMail = info.optNotify.value_or(m_notifyNewMail);
    ApplySecurityOptions(info);
    ApplyLoginOptions(info);
}

// A preset provider keeps its own endpoints and scope, whatever is given.
void QLDoc::ApplyLoginOptions(const QLCommandLineInfo& info) {
    if (info.optAuth) {
        m_login.method = info.optAuth->method;
        m_login.saslMechanism = info.optAuth->saslMechanism;
    }
    if (info.optPasswordCommand) {
        m_login.passwordCommand = info.optPasswordCommand->substr(0, kPasswordCommandLimit);
    }
    OAuthProvider& provider = m_login.provider;
    if (info.optOAuthProvider) {
        provider.kind = *info.optOAuthProvider;
    }
    for (const auto& [given, field] : {std::pair{&info.optClientId, &provider.clientId},
                                       std::pair{&info.optClientSecret, &provider.clientSecret},
                                       std::pair{&info.optAuthorizeUrl, &provider.authorizationUrl},
                                       std::pair{&info.optTokenUrl, &provider.tokenUrl},
                                       std::pair{&info.optDeviceUrl, &provider.deviceUrl},
                                       std::pair{&info.optScope, &provider.scope}}) {
        if (*given != "!") {
            *field = *given;
        }
    }
    provider = WithOAuthPreset(std::move(provider));
}

// A new mode without a port moves the port to the new mode's usual one, as the Security page does.
// "certs:" alone names no file: the roots of the environment or the system's vouch then.
void QLDoc::ApplySecurityOptions(const QLCommandLineInfo& info) {
    if (info.optSecurity) {
        m_security.mode = *info.optSecurity;
        if (info.optPort == -1) {
            settings.port = ProposedPort(m_security.mode, settings.port);
        }
    }
    if (info.optPort != -1) {
        settings.port = info.optPort;
    }
    if (info.optCertificates != "!") {
        m_security.trustedCertificates = info.optCertificates;
    }
}

void QLDoc::DeleteContents() {
    if (m_connectionState == ConnectionState::Preparing) {
        ++m_gatherRound; // the keyring's answer finds the check abandoned
        Credentials().Cancel();
        m_connectionState = ConnectionState::Idle;
    }
    if (m_socket) {
        AbandonConnection(); // abandoned without QUIT and without a report
    }
    if (m_host != nullptr) {
        m_host->ClearSendViews();
    }
    if (m_checkAttempted) {
        StoreSettings();
    }
}

void QLDoc::StoreSettings() {
    if (m_storeProblem) {
        return;
    }
    // One transaction: each commit of the store waits for the disk.
    StoreWrites writes;
    if (m_passwordInKeyring) {
        SettingsRecord stored = settings;
        SetText(stored.password, "", kPasswordLimit);
        AddSettingsWrite(writes, m_store, stored);
    } else {
        AddSettingsWrite(writes, m_store, settings);
    }
    AddConnectionSecurityWrites(writes, m_security);
    AddPasswordInKeyringWrite(writes, m_passwordInKeyring);
    AddNotifyNewMailWrite(writes, m_notifyNewMail);
    AddLoginSettingsWrites(writes, m_login);
    CommitProgramWrites(m_store, writes);
}

void QLDoc::ReadSecret(SecretKind kind, MailboxSecrets::Done done) {
    m_secrets.Read(kind, {m_passwordInKeyring, &settings}, std::move(done));
}

void QLDoc::SaveSecret(SecretKind kind, const std::string& value, MailboxSecrets::Done done) {
    m_secrets.Write(kind, settings, m_passwordInKeyring, value,
                    [this, kind, done = std::move(done)](const SecretResult& wrote) {
                        if (wrote.ok && kind == SecretKind::Password && !m_passwordInKeyring) {
                            StoreSettings();
                        }
                        done(wrote);
                    });
}

void QLDoc::MoveSecrets(const SettingsRecord& before, bool beforeInKeyring, bool inKeyring,
                        std::optional<std::string> password, MailboxSecrets::Done done) {
    m_secrets.Move(before, beforeInKeyring, settings, inKeyring, std::move(password),
                   [this, inKeyring, done = std::move(done)](const SecretResult& moved) {
                       if (moved.ok) {
                           m_passwordInKeyring = inKeyring;
                           m_keyringAsked.reset();
                           StoreSettings();
                       }
                       done(moved);
                   });
}

bool QLDoc::OnNewDocument() {
    DeleteContents();
    m_title.clear();
    m_checkAttempted = false;
    return true;
}

} // namespace quillon
