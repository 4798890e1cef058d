// A POP3 server inside the test process, on 127.0.0.1 and a free port. It either plays a script
// (send these bytes, expect this command line, close) or serves a mailbox with faults injected
// at chosen steps. Either way it records every command line it receives and notes every
// command that arrived before the reply to the previous one was complete. With a certificate it
// speaks TLS: from the first byte, or after STLS.
#pragma once

#include "tests/support/Pop3Mailbox.h"
#include "tests/support/TestCertificates.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon::test {

// What the mailbox mode does, once, at one step instead of the normal reply.
enum class FaultKind {
    Err,             // "-ERR" and nothing else
    Close,           // close the connection without a reply
    Stall,           // send nothing, now or later, and keep the connection open
    CloseAfterBytes, // send the first `bytes` bytes of the normal reply, then close
    Split,           // send the normal reply in pieces, cut at `cuts`, a pause between pieces
    SplitHeld,       // send the normal reply in pieces, cut at `cuts`, each after the first only
                     // once ReleasePiece() is called
    Append,          // send the normal reply followed by `extra` in the same write
    Replace,         // send `extra` instead of the normal reply
    Reset,           // reset the connection (RST) without a reply
};

struct Fault {
    // "GREETING", a verb ("RETR": its first use) or a whole command line ("RETR 2").
    std::string at;
    FaultKind kind = FaultKind::Err;
    std::size_t bytes = 0;
    std::vector<std::size_t> cuts;
    std::string extra;

    static Fault Err(std::string at) { return Make(std::move(at), FaultKind::Err); }
    static Fault Close(std::string at) { return Make(std::move(at), FaultKind::Close); }
    static Fault Stall(std::string at) { return Make(std::move(at), FaultKind::Stall); }
    static Fault CloseAfterBytes(std::string at, std::size_t bytes) {
        Fault fault = Make(std::move(at), FaultKind::CloseAfterBytes);
        fault.bytes = bytes;
        return fault;
    }
    static Fault Split(std::string at, std::vector<std::size_t> cuts) {
        Fault fault = Make(std::move(at), FaultKind::Split);
        fault.cuts = std::move(cuts);
        return fault;
    }
    static Fault SplitHeld(std::string at, std::vector<std::size_t> cuts) {
        Fault fault = Split(std::move(at), std::move(cuts));
        fault.kind = FaultKind::SplitHeld;
        return fault;
    }
    static Fault Append(std::string at, std::string extra) {
        Fault fault = Make(std::move(at), FaultKind::Append);
        fault.extra = std::move(extra);
        return fault;
    }
    static Fault Replace(std::string at, std::string reply) {
        Fault fault = Make(std::move(at), FaultKind::Replace);
        fault.extra = std::move(reply);
        return fault;
    }
    static Fault Reset(std::string at) { return Make(std::move(at), FaultKind::Reset); }

private:
    static Fault Make(std::string at, FaultKind kind) {
        Fault fault;
        fault.at = std::move(at);
        fault.kind = kind;
        return fault;
    }
};

class ScriptedPop3Server {
public:
    ScriptedPop3Server();
    ~ScriptedPop3Server();
    ScriptedPop3Server(const ScriptedPop3Server&) = delete;
    ScriptedPop3Server& operator=(const ScriptedPop3Server&) = delete;

    uint16_t port() const;
    // A port on 127.0.0.1 where nothing listens (it was free a moment ago).
    static uint16_t UnusedPort();

    // Script mode. Steps run in order, across connections; a script that has run out leaves the
    // connection open and silent. Expect takes the line without its CR LF.
    ScriptedPop3Server& Send(std::string bytes);
    ScriptedPop3Server& SendSplit(std::string bytes, std::vector<std::size_t> cuts);
    ScriptedPop3Server& Expect(std::string line);
    ScriptedPop3Server& CloseConnection();
    // Sets up TLS on the connection here, once everything before it was sent (see UseTls).
    ScriptedPop3Server& StartTls();

    // TLS with this identity: on every connection from its first byte, or else wherever a script
    // says StartTls and, in mailbox mode, after answering STLS with "+OK".
    void UseTls(ServerIdentity identity, bool fromFirstByte);
    // Writes the bytes on the current connection now, outside the script and the mailbox.
    void SendNow(const std::string& bytes);

    // Mailbox mode: greets every connection and answers USER, PASS, STAT, UIDL, RETR, DELE and
    // QUIT (after which it closes), with each fault applied once where it matches.
    void ServeMailbox(Pop3Mailbox mailbox);
    void InjectFault(Fault fault);
    // Forgets the faults that were not used yet.
    void ClearFaults() { m_faults.clear(); }
    // A Stall fault has struck on the current connection: nothing more is sent on it.
    bool stalled() const { return m_stalled; }
    // Sends the next piece of a SplitHeld reply, and what was queued behind it up to the piece
    // after; nothing when no piece waits.
    void ReleasePiece();
    Pop3Mailbox& mailbox() { return *m_mailbox; }

    // Told of every command line, without CR LF, as it arrives and before it is answered.
    void SetCommandObserver(std::function<void(const std::string&)> observer) {
        m_commandObserver = std::move(observer);
    }
    // Every command line received, without CR LF, over all connections.
    const std::vector<std::string>& commands() const { return m_commands; }
    // The command lines that arrived before the reply to the previous one was complete.
    int commandsSentAhead() const { return m_sentAhead; }
    // The command lines that arrived before TLS was set up on their connection.
    const std::vector<std::string>& commandsInTheClear() const { return m_clearCommands; }
    int connectionsAccepted() const { return m_accepted; }
    // The client's side of the current connection is closed (or there is none).
    bool clientGone() const;
    // Everything that went against the script or the protocol, and script steps or faults left
    // unused. Empty when all went as planned.
    std::vector<std::string> Problems() const;

private:
    struct Step {
        enum Kind { SendBytes, ExpectLine, CloseLink, StartTlsLink } kind;
        std::string text;
        std::vector<std::size_t> cuts;
    };
    struct Action {
        enum Kind { Write, Pause, Hold, Disconnect, BeginTls } kind;
        std::string bytes;
    };

    void OnNewConnection();
    void OnReadyRead();
    void HandleLine(const std::string& line);
    void HandleScriptLine(const std::string& line);
    void HandleMailboxLine(const std::string& line);
    void Greet();
    void RunScript();
    void QueueWrite(const std::string& bytes, const std::vector<std::size_t>& cuts = {},
                    Action::Kind between = Action::Pause);
    void QueueDisconnect();
    void BeginServerTls();
    bool LinkEncrypted() const;
    void ResetLink();
    // Sends the normal reply, or what the fault for this step says instead.
    void Respond(const std::string& step, const std::function<std::string()>& answer);
    std::optional<Fault> TakeFault(const std::string& step);
    void PumpOutput();

    std::unique_ptr<QTcpServer> m_server;
    QTcpSocket* m_link = nullptr; // the current connection, owned by m_server
    uint64_t m_linkNumber = 0;
    std::string m_input;
    std::deque<Action> m_output;
    bool m_holding = false; // m_output waits for ReleasePiece()

    std::vector<Step> m_script;
    std::size_t m_nextStep = 0;
    std::optional<Pop3Mailbox> m_mailbox;
    std::vector<Fault> m_faults;
    bool m_stalled = false;

    std::optional<ServerIdentity> m_tlsIdentity;
    bool m_tlsFromFirstByte = false;

    std::vector<std::string> m_commands;
    std::function<void(const std::string&)> m_commandObserver;
    std::vector<std::string> m_clearCommands;
    std::vector<std::string> m_problems;
    int m_accepted = 0;
    int m_sentAhead = 0;
};

} // namespace quillon::test
