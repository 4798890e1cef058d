// The asynchronous socket under the document: what it reports, and that nothing reaches a socket
// after it was closed.
#include "platform/AsyncSocket.h"
#include "tests/support/EventPump.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/TestCertificates.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillon::test {
namespace {

using testing::ElementsAre;

// Records its notifications as text; can close itself, or another socket, when data arrives.
class RecordingSocket final : public AsyncSocket {
public:
    std::vector<std::string> events;
    std::string received;
    RecordingSocket* closeOnReceive = nullptr;
    bool readOnReceive = true;

protected:
    void OnConnect(SocketError error) override { events.push_back("connect " + Name(error)); }
    void OnSecured(SocketError error) override { events.push_back("secured " + Name(error)); }
    void OnReceive(SocketError error) override {
        events.push_back("receive " + Name(error));
        if (!readOnReceive) {
            return;
        }
        char piece[64];
        for (int n; (n = Receive(piece, sizeof piece)) > 0;) {
            received.append(piece, static_cast<std::size_t>(n));
        }
        if (closeOnReceive != nullptr) {
            closeOnReceive->Close();
            closeOnReceive = nullptr;
        }
    }
    void OnClose(SocketError error) override { events.push_back("close " + Name(error)); }

private:
    static std::string Name(SocketError error) {
        switch (error) {
        case SocketError::SocketOk:
            return "ok";
        case SocketError::HostNotFound:
            return "host-not-found";
        case SocketError::ConnectionRefused:
            return "refused";
        case SocketError::Failed:
            return "failed";
        case SocketError::CertificateUntrusted:
            return "untrusted";
        case SocketError::CertificateNameMismatch:
            return "name-mismatch";
        case SocketError::HandshakeFailed:
            return "handshake-failed";
        }
        return "?";
    }
};

class QLSocketTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0)); }

    // Connects `socket` and returns the server's side of the connection.
    QTcpSocket* Accept(RecordingSocket& socket, bool tlsPossible = true) {
        EXPECT_TRUE(socket.Create(tlsPossible));
        EXPECT_TRUE(socket.Connect("127.0.0.1", listener.serverPort()));
        PumpUntil([&] { return listener.hasPendingConnections() && !socket.events.empty(); });
        QTcpSocket* peer = listener.nextPendingConnection();
        EXPECT_NE(peer, nullptr);
        return peer;
    }

    QTcpServer listener;
};

TEST_F(QLSocketTest, ReportsConnectDataAndThePeersClose) {
    RecordingSocket socket;
    QTcpSocket* peer = Accept(socket);
    ASSERT_NE(peer, nullptr);

    peer->write(std::string("+OK\0hi\r\n", 8).data(), 8);
    peer->disconnectFromHost();
    ASSERT_TRUE(PumpUntil([&] { return socket.events.size() >= 3; }));

    EXPECT_THAT(socket.events, ElementsAre("connect ok", "receive ok", "close ok"));
    EXPECT_EQ(socket.received, std::string("+OK\0hi\r\n", 8));
}

// A plain connection's socket never loads the TLS library: it carries data alike and refuses
// every use of TLS.
TEST_F(QLSocketTest, APlainSocketCarriesDataAndRefusesTls) {
    RecordingSocket socket;
    QTcpSocket* peer = Accept(socket, false);
    ASSERT_NE(peer, nullptr);
    peer->write("+OK\r\n");
    ASSERT_TRUE(PumpUntil([&] { return socket.events.size() >= 2; }));
    EXPECT_THAT(socket.events, ElementsAre("connect ok", "receive ok"));
    EXPECT_EQ(socket.received, "+OK\r\n");
    EXPECT_FALSE(socket.StartTls());
    EXPECT_FALSE(socket.SetTrustedCertificates(""));

    RecordingSocket unconnected;
    ASSERT_TRUE(unconnected.Create(false));
    EXPECT_FALSE(unconnected.ConnectEncrypted("127.0.0.1", listener.serverPort()));
}

TEST_F(QLSocketTest, ReportsFailedConnectionsThroughTheConnectNotification) {
    RecordingSocket refused;
    ASSERT_TRUE(refused.Create());
    // Under way even though nothing listens: the refusal comes later.
    ASSERT_TRUE(refused.Connect("127.0.0.1", ScriptedPop3Server::UnusedPort()));
    RecordingSocket unknown;
    ASSERT_TRUE(unknown.Create());
    ASSERT_TRUE(unknown.Connect("pop.example.invalid", 110));
    EXPECT_TRUE(unknown.events.empty()); // never reported from inside the call
    // With TLS from the start, a refusal is still a refusal, not a failed handshake.
    RecordingSocket encrypted;
    ASSERT_TRUE(encrypted.Create());
    ASSERT_TRUE(encrypted.ConnectEncrypted("127.0.0.1", ScriptedPop3Server::UnusedPort()));

    ASSERT_TRUE(PumpUntil([&] {
        return !refused.events.empty() && !unknown.events.empty() && !encrypted.events.empty();
    }));
    EXPECT_THAT(refused.events, ElementsAre("connect refused"));
    EXPECT_THAT(unknown.events, ElementsAre("connect host-not-found"));
    EXPECT_THAT(encrypted.events, ElementsAre("connect refused"));
}

TEST_F(QLSocketTest, CannotStartWithoutSocketHostOrValidPort) {
    RecordingSocket socket;
    EXPECT_FALSE(socket.Connect("127.0.0.1", 110)); // not created
    ASSERT_TRUE(socket.Create());
    EXPECT_FALSE(socket.Connect("", 110));
    EXPECT_FALSE(socket.Connect("127.0.0.1", 0));
    EXPECT_FALSE(socket.Connect("127.0.0.1", 65536));
    EXPECT_EQ(socket.Send("x", 1), -1);
}

TEST_F(QLSocketTest, ANotificationAlreadyQueuedIsDroppedWhenItsSocketCloses) {
    RecordingSocket first;
    RecordingSocket second;
    QTcpSocket* firstPeer = Accept(first);
    QTcpSocket* secondPeer = Accept(second);
    ASSERT_TRUE(firstPeer && secondPeer);
    // Whichever socket hears first closes the other one.
    first.closeOnReceive = &second;
    second.closeOnReceive = &first;

    // Both arrive before the event loop runs again, so both notifications get queued.
    for (QTcpSocket* peer : {firstPeer, secondPeer}) {
        peer->write("data\r\n");
        peer->flush();
        peer->disconnectFromHost();
    }
    ASSERT_TRUE(PumpUntil([&] { return first.events.size() + second.events.size() >= 4; }));
    PumpQueued();

    const std::size_t received =
        (first.received.empty() ? 0 : 1) + (second.received.empty() ? 0 : 1);
    EXPECT_EQ(received, 1u);
    EXPECT_EQ(first.events.size() + second.events.size(),
              4u); // two connects, one receive, one close
}

// What arrived in the clear and was not read before TLS is thrown away: only what came protected
// is read afterwards.
TEST_F(QLSocketTest, StartTlsThrowsAwayWhatArrivedInTheClear) {
    const TestCertificates& certificates = TestCertificates::Get();
    ASSERT_EQ(certificates.problem, "");
    ScriptedPop3Server server;
    server.UseTls(certificates.localhost, false);
    server.Send("+OK go ahead\r\nslipped in\r\n").StartTls().Send("+OK protected\r\n");
    RecordingSocket socket;
    socket.readOnReceive = false;
    ASSERT_TRUE(socket.Create());
    EXPECT_FALSE(socket.StartTls()); // not connected yet
    ASSERT_TRUE(socket.SetTrustedCertificates(certificates.caFile));
    ASSERT_TRUE(socket.Connect(kTlsHost, server.port()));
    ASSERT_TRUE(PumpUntil([&] { return socket.events.size() >= 2; }));

    ASSERT_TRUE(socket.StartTls());
    EXPECT_FALSE(socket.StartTls()); // once
    socket.readOnReceive = true;
    // Ends early when TLS fails, so that a failure is told at once.
    PumpUntil([&] {
        const auto& events = socket.events;
        return socket.received.size() >= 15 ||
               std::any_of(events.begin(), events.end(), [](const std::string& event) {
                   return event.starts_with("secured ") && event != "secured ok";
               });
    });

    EXPECT_THAT(socket.events, ElementsAre("connect ok", "receive ok", "secured ok", "receive ok"));
    EXPECT_EQ(socket.received, "+OK protected\r\n");
    EXPECT_THAT(server.Problems(), testing::IsEmpty());
}

} // namespace
} // namespace quillon::test
