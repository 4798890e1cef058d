// The whole shell in the test process: the application object started on a private store with a
// hand-set clock and no splash time, message boxes captured, and loopback servers to check.
#pragma once

#include "app/CMainFrame.h"
#include "app/MessageBox.h"
#include "app/QLApp.h"
#include "session/QLDoc.h"
#include "settings/SettingsStorage.h"
#include "tests/support/EventPump.h"
#include "tests/support/ManualClock.h"
#include "tests/support/StoreContents.h"
#include "tests/support/TempStore.h"

#include <QAction>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace quillon::test {

// A server on 127.0.0.1 that accepts connections and never says a word.
class SilentServer {
public:
    SilentServer() { m_server.listen(QHostAddress::LocalHost, 0); }
    uint16_t port() const { return m_server.serverPort(); }
    // Accepts what is pending; true once some connection has arrived.
    bool Accepted() {
        while (QTcpSocket* link = m_server.nextPendingConnection()) {
            m_links.push_back(link);
        }
        return !m_links.empty();
    }
    int connections() {
        Accepted();
        return static_cast<int>(m_links.size());
    }
    // Everything the client sent on its first connection.
    QByteArray Received() const { return m_links.empty() ? QByteArray() : m_links[0]->readAll(); }

private:
    QTcpServer m_server;
    std::vector<QTcpSocket*> m_links; // owned by m_server
};

class ShellTest : public testing::Test {
protected:
    ShellTest() {
        SetMessageBoxFunction([this](const MessageBoxRequest& request) {
            messages.push_back(request);
            return 1;
        });
    }
    ~ShellTest() override {
        app.reset();
        SetMessageBoxFunction({});
    }

    QLApp& Start(std::vector<std::string> args = {}, QLAppOptions options = {}) {
        args.insert(args.begin(), "quillon");
        options.clock = &clock;
        options.splashTime = std::chrono::milliseconds(0);
        app = std::make_unique<QLApp>(std::move(args), store, std::move(options));
        EXPECT_TRUE(app->InitInstance());
        return *app;
    }

    CMainFrame& frame() const { return *app->mainFrame(); }
    QLDoc& doc() const { return *app->document(); }
    QAction& action(int id) const { return *frame().commandAction(id); }

    // Points the document at a loopback server as a user who can check.
    void AimAt(uint16_t port) const {
        SetText(doc().Settings().host, "127.0.0.1");
        SetText(doc().Settings().userName, "carol");
        doc().Settings().port = port;
    }

    TempStore store;
    ManualClock clock;
    std::vector<MessageBoxRequest> messages;
    std::unique_ptr<QLApp> app;
};

} // namespace quillon::test
