#include "tests/support/ScriptedPop3Server.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

#include <sys/socket.h>

namespace quillon::test {

namespace {

// The gap between the pieces of a split reply: long enough for the client in this same process
// to read and act on a piece before the next one arrives, so that a split is seen as a split.
constexpr int kPieceGapMs = 15;

bool FaultMatches(const std::string& at, const std::string& step) {
    return step == at || (step.size() > at.size() && step.compare(0, at.size(), at) == 0 &&
                          step[at.size()] == ' ');
}

std::string Visible(const std::string& line) {
    std::string out;
    for (char c : line) {
        out += (c == '\0') ? std::string("\\0") : std::string(1, c);
    }
    return "\"" + out + "\"";
}

QByteArray ReadAll(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The server side of the handshake; the client's certificate is not asked for.
bool StartServerEncryption(QSslSocket* socket, const ServerIdentity& identity) {
    const QList<QSslCertificate> certificates =
        QSslCertificate::fromData(ReadAll(identity.certificate), QSsl::Pem);
    const QSslKey key(ReadAll(identity.key), QSsl::Ec, QSsl::Pem);
    if (socket == nullptr || certificates.isEmpty() || key.isNull()) {
        return false;
    }
    socket->setLocalCertificate(certificates.first());
    socket->setPrivateKey(key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->startServerEncryption();
    return true;
}

// Hands out every connection as a QSslSocket, plain until told to set up TLS.
class TlsCapableServer final : public QTcpServer {
protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (socket->setSocketDescriptor(descriptor)) {
            addPendingConnection(socket);
        } else {
            delete socket;
        }
    }
};

} // namespace

ScriptedPop3Server::ScriptedPop3Server() : m_server(std::make_unique<TlsCapableServer>()) {
    QObject::connect(m_server.get(), &QTcpServer::newConnection, m_server.get(),
                     [this] { OnNewConnection(); });
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        m_problems.push_back("cannot listen on 127.0.0.1");
    }
}

ScriptedPop3Server::~ScriptedPop3Server() = default;

uint16_t ScriptedPop3Server::port() const {
    return m_server->serverPort();
}

uint16_t ScriptedPop3Server::UnusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const uint16_t port = probe.serverPort();
    probe.close();
    return port;
}

ScriptedPop3Server& ScriptedPop3Server::Send(std::string bytes) {
    m_script.push_back({Step::SendBytes, std::move(bytes), {}});
    return *this;
}

ScriptedPop3Server& ScriptedPop3Server::SendSplit(std::string bytes,
                                                  std::vector<std::size_t> cuts) {
    m_script.push_back({Step::SendBytes, std::move(bytes), std::move(cuts)});
    return *this;
}

ScriptedPop3Server& ScriptedPop3Server::Expect(std::string line) {
    m_script.push_back({Step::ExpectLine, std::move(line), {}});
    return *this;
}

ScriptedPop3Server& ScriptedPop3Server::CloseConnection() {
    m_script.push_back({Step::CloseLink, {}, {}});
    return *this;
}

ScriptedPop3Server& ScriptedPop3Server::StartTls() {
    m_script.push_back({Step::StartTlsLink, {}, {}});
    return *this;
}

void ScriptedPop3Server::UseTls(ServerIdentity identity, bool fromFirstByte) {
    m_tlsIdentity = std::move(identity);
    m_tlsFromFirstByte = fromFirstByte;
}

void ScriptedPop3Server::SendNow(const std::string& bytes) {
    QueueWrite(bytes);
    PumpOutput();
}

void ScriptedPop3Server::ServeMailbox(Pop3Mailbox mailbox) {
    m_mailbox = std::move(mailbox);
}

void ScriptedPop3Server::InjectFault(Fault fault) {
    m_faults.push_back(std::move(fault));
}

bool ScriptedPop3Server::clientGone() const {
    return m_link == nullptr || m_link->state() != QAbstractSocket::ConnectedState;
}

std::vector<std::string> ScriptedPop3Server::Problems() const {
    std::vector<std::string> problems = m_problems;
    for (std::size_t i = m_nextStep; i < m_script.size(); ++i) {
        const Step& step = m_script[i];
        problems.push_back(step.kind == Step::ExpectLine
                               ? "expected " + Visible(step.text) + " never arrived"
                               : "script step left unplayed");
    }
    for (const Fault& fault : m_faults) {
        problems.push_back("fault at " + Visible(fault.at) + " never came up");
    }
    return problems;
}

void ScriptedPop3Server::OnNewConnection() {
    while (QTcpSocket* next = m_server->nextPendingConnection()) {
        if (m_link != nullptr) {
            QObject::disconnect(m_link, &QIODevice::readyRead, m_link, nullptr);
            m_link->abort();
            m_link->deleteLater();
        }
        m_link = next;
        ++m_linkNumber;
        ++m_accepted;
        m_input.clear();
        m_output.clear();
        m_holding = false;
        m_stalled = false;
        m_link->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(m_link, &QIODevice::readyRead, m_link, [this] { OnReadyRead(); });
        if (m_tlsIdentity && m_tlsFromFirstByte) {
            BeginServerTls(); // the greeting waits for the handshake
        }
        Greet();
    }
}

void ScriptedPop3Server::Greet() {
    if (!m_mailbox) {
        RunScript();
        return;
    }
    m_mailbox->BeginSession();
    Respond("GREETING", [] { return std::string(Pop3Mailbox::kGreeting); });
}

void ScriptedPop3Server::OnReadyRead() {
    const QByteArray arrived = m_link->readAll();
    m_input.append(arrived.constData(), static_cast<std::size_t>(arrived.size()));
    bool firstInBatch = true;
    const bool encrypted = LinkEncrypted();
    for (std::size_t end; (end = m_input.find("\r\n")) != std::string::npos;) {
        const std::string line = m_input.substr(0, end);
        m_input.erase(0, end + 2);
        m_commands.push_back(line);
        if (m_commandObserver) {
            m_commandObserver(line);
        }
        if (!encrypted) {
            m_clearCommands.push_back(line);
        }
        // A second line in one read was sent before the reply to the first existed, which only a
        // server that offers PIPELINING allows.
        const bool pipelining = m_mailbox && m_mailbox->offersPipelining();
        const bool ahead = !firstInBatch || !m_output.empty();
        m_sentAhead += ahead ? 1 : 0;
        if (ahead && !pipelining) {
            m_problems.push_back("command " + Visible(line) +
                                 " arrived before the reply to the previous one was complete");
        }
        firstInBatch = false;
        HandleLine(line);
    }
}

void ScriptedPop3Server::HandleLine(const std::string& line) {
    if (m_mailbox) {
        HandleMailboxLine(line);
    } else {
        HandleScriptLine(line);
    }
}

void ScriptedPop3Server::HandleScriptLine(const std::string& line) {
    if (m_nextStep >= m_script.size() || m_script[m_nextStep].kind != Step::ExpectLine) {
        m_problems.push_back("unexpected command " + Visible(line) + " after the script ended");
        return;
    }
    const std::string& expected = m_script[m_nextStep].text;
    if (line != expected) {
        m_problems.push_back("expected " + Visible(expected) + ", received " + Visible(line));
    }
    ++m_nextStep;
    RunScript();
}

void ScriptedPop3Server::RunScript() {
    while (m_nextStep < m_script.size() && m_script[m_nextStep].kind != Step::ExpectLine) {
        const Step& step = m_script[m_nextStep++];
        if (step.kind == Step::SendBytes) {
            QueueWrite(step.text, step.cuts);
        } else if (step.kind == Step::StartTlsLink) {
            BeginServerTls();
        } else {
            QueueDisconnect();
        }
    }
    PumpOutput();
}

void ScriptedPop3Server::HandleMailboxLine(const std::string& line) {
    if (m_stalled) {
        return;
    }
    if (m_tlsIdentity && !m_tlsFromFirstByte && line == "STLS" && !LinkEncrypted()) {
        Respond(line, [] { return std::string("+OK begin TLS\r\n"); });
        BeginServerTls();
        PumpOutput();
        return;
    }
    bool endsSession = false;
    Respond(line, [&] { return m_mailbox->Answer(line, endsSession); });
    if (endsSession && !m_stalled) {
        QueueDisconnect();
        PumpOutput();
    }
}

std::optional<Fault> ScriptedPop3Server::TakeFault(const std::string& step) {
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (FaultMatches(it->at, step)) {
            Fault fault = std::move(*it);
            m_faults.erase(it);
            return fault;
        }
    }
    return std::nullopt;
}

// A refusal, a close or a stall replaces the command: the mailbox does not see it at all.
void ScriptedPop3Server::Respond(const std::string& step,
                                 const std::function<std::string()>& answer) {
    const std::optional<Fault> fault = TakeFault(step);
    if (!fault) {
        QueueWrite(answer());
    } else {
        switch (fault->kind) {
        case FaultKind::Err:
            QueueWrite("-ERR scripted failure\r\n");
            break;
        case FaultKind::Close:
            QueueDisconnect();
            break;
        case FaultKind::Stall:
            m_stalled = true;
            break;
        case FaultKind::CloseAfterBytes:
            QueueWrite(answer().substr(0, fault->bytes));
            QueueDisconnect();
            break;
        case FaultKind::Split:
            QueueWrite(answer(), fault->cuts);
            break;
        case FaultKind::SplitHeld:
            QueueWrite(answer(), fault->cuts, Action::Hold);
            break;
        case FaultKind::Append:
            QueueWrite(answer() + fault->extra);
            break;
        case FaultKind::Replace:
            QueueWrite(fault->extra);
            break;
        case FaultKind::Reset:
            ResetLink();
            return;
        }
    }
    PumpOutput();
}

void ScriptedPop3Server::QueueWrite(const std::string& bytes, const std::vector<std::size_t>& cuts,
                                    Action::Kind between) {
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        if (cut > from && cut < bytes.size()) {
            m_output.push_back({Action::Write, bytes.substr(from, cut - from)});
            m_output.push_back({between, {}});
            from = cut;
        }
    }
    m_output.push_back({Action::Write, bytes.substr(from)});
}

// Closing a socket that lingers for no time at all resets the connection instead of closing it.
void ScriptedPop3Server::ResetLink() {
    struct linger noLinger {};
    noLinger.l_onoff = 1;
    noLinger.l_linger = 0;
    ::setsockopt(static_cast<int>(m_link->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger,
                 sizeof noLinger);
    m_output.clear();
    m_link->abort();
}

void ScriptedPop3Server::QueueDisconnect() {
    m_output.push_back({Action::Disconnect, {}});
}

void ScriptedPop3Server::BeginServerTls() {
    m_output.push_back({Action::BeginTls, {}});
}

bool ScriptedPop3Server::LinkEncrypted() const {
    const auto* socket = qobject_cast<const QSslSocket*>(m_link);
    return socket != nullptr && socket->isEncrypted();
}

void ScriptedPop3Server::ReleasePiece() {
    if (m_holding) {
        m_holding = false;
        PumpOutput();
    }
}

void ScriptedPop3Server::PumpOutput() {
    while (!m_holding && !m_output.empty() && m_link != nullptr) {
        Action action = std::move(m_output.front());
        m_output.pop_front();
        switch (action.kind) {
        case Action::Write:
            m_link->write(action.bytes.data(), static_cast<qint64>(action.bytes.size()));
            m_link->flush();
            break;
        case Action::Pause: {
            const uint64_t link = m_linkNumber;
            QTimer::singleShot(kPieceGapMs, m_server.get(), [this, link] {
                if (link == m_linkNumber) {
                    PumpOutput();
                }
            });
            return;
        }
        case Action::Hold:
            m_holding = true;
            return;
        case Action::Disconnect:
            m_output.clear();
            m_link->disconnectFromHost();
            return;
        case Action::BeginTls:
            if (!m_tlsIdentity ||
                !StartServerEncryption(qobject_cast<QSslSocket*>(m_link), *m_tlsIdentity)) {
                m_problems.push_back("cannot set up TLS: no usable certificate and key");
            }
            break;
        }
    }
}

} // namespace quillon::test
