#include "session/QLDoc.h"

#include "session/DocumentHost.h"
#include "session/QLCommandLineInfo.h"
#include "session/QLSocket.h"
#include "session/SecurityFailure.h"
#include "settings/RefreshTokenValue.h"
#include "settings/SettingsStorage.h"

#include <cstdio>

namespace quillon {

namespace {

// No automatic check starts this soon after start-up, nor this soon after a time-out.
constexpr int64_t kStartUpDelay = 30;
constexpr int64_t kRetryHoldOff = 60;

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

std::string StoreProblemText(const StoreRead& read) {
    return read.keyFile ? "The settings key file " + read.path + " cannot be used"
                        : "The settings store " + read.path + " cannot be read";
}

} // namespace

// Nothing more is loaded once a file has proved unreadable: the settings stay the defaults.
QLDoc::QLDoc(const Clock& clock, const Store& store)
    : m_clock(clock), m_store(store), m_engine(*this, store) {
    m_retryNotBefore = m_clock.Now() + kStartUpDelay;
    NoteStoreRead(m_engine.firstLoad());
    if (!m_storeProblem) {
        NoteStoreRead(LoadSettings(m_store, settings));
    }
    if (!m_storeProblem) {
        LoadConnectionSecurity(m_store, m_security);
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

void QLDoc::ShowStatus(const std::string& text) {
    m_lastStatus = text;
    if (m_host != nullptr) {
        m_host->SetStatusText(text);
    }
}

void QLDoc::ReportEnd(CheckOutcome outcome, std::string cause) {
    if (m_host != nullptr) {
        m_host->OnCheckEnded(CheckReport{outcome, m_lastStatus, std::move(cause)});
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

// The settings are the defaults while the store's problem holds, so it is told before anything
// that looks at them.
void QLDoc::StartCheck() {
    if (m_storeProblem) {
        RefuseForStore(*m_storeProblem);
        return;
    }
    if (GetText(settings.host).empty() || GetText(settings.userName).empty()) {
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
    if (LoginSettingsUsable()) {
        GatherCredentials();
    }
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
    m_connectionState = ConnectionState::Preparing;
    m_preparingUntil = m_clock.Now() + settings.connectionTimeout;
    const uint64_t round = ++m_gatherRound;
    CredentialsRequest request{m_login, m_runPassword, std::string(GetText(settings.password)),
                               m_security.trustedCertificates};
    Credentials().Gather(request, [this, round](const CredentialsResult& result) {
        OnCredentialsGathered(round, result);
    });
}

void QLDoc::OnCredentialsGathered(uint64_t round, const CredentialsResult& result) {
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
    std::string token;
    const StoreRead read = LoadRefreshToken(m_store, token);
    if (read.outcome == StoreReadOutcome::Unusable) {
        return done(false, std::string(), read.path + ": " + read.problem);
    }
    done(true, token, std::string());
}

// A token that cannot be stored is kept in memory: this run goes on with it.
void QLDoc::KeepRefreshToken(const std::string& token) {
    if (!m_storeProblem) {
        static_cast<void>(SaveRefreshToken(m_store, token));
    }
}

void QLDoc::RefuseForStore(const StoreRead& read) {
    ShowStatus(StoreProblemText(read));
    ReportEnd(CheckOutcome::SettingsUnusable, read.path + ": " + read.problem);
}

// Nothing is attempted here, so the check counts as not attempted and nothing is held off.
bool QLDoc::MayConnect() {
    if (LoginHoldsLineBreak(settings, m_checkPassword)) {
        ShowStatus("Failed to connect to " + HostText() + ": " + kLineBreakCause);
        ReportEnd(CheckOutcome::SettingsUnusable, kLineBreakCause);
        return false;
    }
    return TakeCheckLock();
}

bool QLDoc::TakeCheckLock() {
    const std::string lockPath = CheckLockPath(m_store.path());
    if (m_checkLock.Take(lockPath) == CheckLock::Result::HeldElsewhere) {
        ShowStatus("Another copy of Quillon is checking this mailbox");
        ReportEnd(CheckOutcome::AnotherCopyChecking, "another copy holds the lock " + lockPath);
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
    if (m_socket->Create() && OpenConnection()) {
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
// does not connect, and tries again after the hold-off.
bool QLDoc::TrustedCertificatesReadable() {
    const std::string& file = m_security.trustedCertificates;
    if (m_security.mode == SecurityMode::None || file.empty() || CountPemCertificates(file) > 0) {
        return true;
    }
    m_retryNotBefore = m_clock.Now() + kRetryHoldOff;
    ShowStatus("Failed to connect to " + HostText() + ": " +
               std::string(kCertificatesUnreadableReason));
    ReportEnd(CheckOutcome::SettingsUnusable,
              std::string(kCertificatesUnreadableReason) + ": " + file);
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
    case ConnectionState::Preparing:
        if (now >= m_preparingUntil) {
            const CredentialsResult late = Credentials().TimedOut(settings.connectionTimeout);
            Credentials().Cancel();
            ++m_gatherRound;
            m_connectionState = ConnectionState::Idle;
            FailForCredentials(late);
        }
        break;
    case ConnectionState::Idle:
        if (IsCheckDue(now) && settings.autoCheckEnabled != 0 && now >= m_retryNotBefore) {
            m_retryNotBefore = 0;
            StartCheck();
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
    const std::string_view reason = SecurityFailureReason(error);
    // The cause is copied out before the socket, which may own `detail`, is closed.
    std::string cause(reason);
    if (!detail.empty()) {
        cause += ": " + detail;
    }
    EndUnsecuredAttempt(reason, std::move(cause));
}

void QLDoc::FailSecurity(std::string cause) {
    EndUnsecuredAttempt(kStlsRefusedReason, std::move(cause));
}

// Nothing more is said to the server, and nothing of the login was sent. The same server would
// refuse the same way at once, so the schedule holds off as after a time-out.
void QLDoc::EndUnsecuredAttempt(std::string_view reason, std::string cause) {
    AbandonAfterTimeout(m_clock.Now());
    ShowStatus("Failed to connect to " + HostText() + ": " + std::string(reason));
    ReportEnd(CheckOutcome::ProtocolBroken, std::move(cause));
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
        ShowStatus("No new messages");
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
    if (outcome == CheckOutcome::LoginRefused && m_login.method == LoginMethod::OAuth2) {
        Credentials().ForgetAccessToken(); // the next check does not offer it again
    }
    m_checkPassword.clear();
    m_checkAccessToken.clear();
    ReportEnd(outcome, m_failure ? m_failure->cause : std::string());
    m_failure.reset();
    CountDownPolls();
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
    copy(settings.password, info.optPassword, kPasswordLimit);
    if (info.optPassword != "!") {
        m_runPassword = info.optPassword.substr(0, kPasswordLimit);
    }
    if (info.passwordFromFile) { // replaces password:, whatever its text
        SetText(settings.password, *info.passwordFromFile, kPasswordLimit);
        m_runPassword = info.passwordFromFile->substr(0, kPasswordLimit);
    }
    copy(settings.fileSuffix, info.optExtension, kFileSuffixLimit);
    copy(settings.saveDirectory, info.optDirectory, kSaveDirectoryLimit);
    if (info.optFreq != -1) {
        settings.checkFrequency = info.optFreq;
    }
    if (info.optPolls != -1) {
        m_remainingPolls = info.optPolls;
    }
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
}

void QLDoc::DeleteContents() {
    if (m_connectionState == ConnectionState::Preparing) {
        ++m_gatherRound; // what is gathered still finds the check abandoned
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
    if (!m_storeProblem) {
        SaveSettings(m_store, settings);
        SaveConnectionSecurity(m_store, m_security);
        SaveLoginSettings(m_store, m_login);
    }
}

bool QLDoc::OnNewDocument() {
    DeleteContents();
    m_title.clear();
    m_checkAttempted = false;
    return true;
}

} // namespace quillon
