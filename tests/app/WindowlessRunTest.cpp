// The choice of a window before anything of Qt is loaded, and the run without one: each way a
// --check-now run can end gives the same exit status, lines and stored settings as the hidden run
// of the whole application.
#include "app/WindowlessRun.h"
#include "app/QLApp.h"
#include "app/WindowChoice.h"
#include "tests/app/ShellFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestAccount.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace quillon::test {
namespace {

struct WindowCase {
    const char* name;
    bool checkNow;
    bool hidden;
    const char* display;
    const char* wayland;
    const char* platform;
    bool needsWindow;
};

class WindowChoiceTest : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowChoiceTest, OnlyACheckNowRunThatNobodySeesGoesWithoutAWindow) {
    const WindowCase& c = GetParam();
    EXPECT_EQ(NeedsWindow(c.checkNow, c.hidden, c.display, c.wayland, c.platform), c.needsWindow);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WindowChoiceTest,
    testing::Values(
        WindowCase{"HiddenWithoutCheckNowShowsTheSplash", false, true, nullptr, nullptr, nullptr,
                   true},
        WindowCase{"PlainRun", false, false, ":0", nullptr, nullptr, true},
        WindowCase{"CheckNowHiddenOnADisplay", true, true, ":0", nullptr, "xcb", false},
        WindowCase{"CheckNowWithoutADisplay", true, false, nullptr, nullptr, nullptr, false},
        WindowCase{"CheckNowWithEmptyVariables", true, false, "", "", "", false},
        WindowCase{"CheckNowOnAnXDisplay", true, false, ":0", nullptr, nullptr, true},
        WindowCase{"CheckNowOnWayland", true, false, nullptr, "wayland-0", nullptr, true},
        WindowCase{"CheckNowOnTheOffscreenPlatform", true, false, ":0", nullptr, "offscreen",
                   false},
        WindowCase{"CheckNowOnTheMinimalPlatform", true, false, nullptr, nullptr, "minimal", false},
        WindowCase{"CheckNowOnANamedPlatform", true, false, nullptr, nullptr, "xcb", true}),
    CaseName());

// What a run left: its exit status, its lines, what the server saw and the stored settings.
struct RunResult {
    int status = -1;
    std::vector<std::string> lines;
    int connections = 0;
    SettingsRecord stored;
};

// How a scenario's server behaves (none: a port that refuses), whether the run is ended from
// outside once connected (as SIGTERM would), and how it ends.
struct Scenario {
    const char* name;
    std::function<void(ScriptedPop3Server&)> serve;
    bool closeOnceConnected;
    int status;
    std::vector<std::string> lines;
    bool reachesTheCheckEnd;
};

class WindowlessRunTest : public ShellTest, public testing::WithParamInterface<Scenario> {
protected:
    static std::vector<std::string> Args(uint16_t port, const TempDir& mail) {
        return {"quillon",
                "--check-now",
                "hidden",
                "host:127.0.0.1",
                "port:" + std::to_string(port),
                std::string("login:") + kUser,
                std::string("password:") + kPassword,
                "directory:" + mail.path() + "/"};
    }

    static uint16_t Serve(const Scenario& scenario, ScriptedPop3Server& server) {
        if (!scenario.serve) {
            return ScriptedPop3Server::UnusedPort();
        }
        scenario.serve(server);
        return server.port();
    }

    // Runs `loop` with a safety deadline; `close` is called once the server has a connection.
    static int RunLoop(const std::function<int()>& loop, const std::function<bool()>& connected,
                       const std::function<void()>& close) {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (close && connected()) {
                poll.stop();
                close();
            }
        });
        poll.start(5);
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        safety.start(20000);
        return loop();
    }

    RunResult RunWindowless(const Scenario& scenario) {
        TempStore own;
        TempDir mail;
        ScriptedPop3Server server;
        const uint16_t port = Serve(scenario, server);
        RunResult result;
        QLCommandLineInfo info;
        const std::vector<std::string> args = Args(port, mail);
        std::vector<const char*> argv;
        argv.reserve(args.size());
        for (const std::string& arg : args) {
            argv.push_back(arg.c_str());
        }
        info.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        WindowlessRunOptions options;
        options.clock = &clock;
        options.writeLine = [&](const std::string& line) { result.lines.push_back(line); };
        WindowlessRun run(own, info, options);
        EXPECT_TRUE(run.Start());
        const auto close = [&] { run.Close(); };
        result.status =
            RunLoop([&] { return run.Run(); }, [&] { return server.connectionsAccepted() > 0; },
                    scenario.closeOnceConnected ? std::function<void()>(close) : nullptr);
        result.connections = server.connectionsAccepted();
        result.stored = StoredSettings(own);
        return result;
    }

    RunResult RunHiddenApplication(const Scenario& scenario) {
        TempStore own;
        TempDir mail;
        ScriptedPop3Server server;
        const uint16_t port = Serve(scenario, server);
        RunResult result;
        QLAppOptions options;
        options.clock = &clock;
        options.splashTime = std::chrono::milliseconds(0);
        options.writeLine = [&](const std::string& line) { result.lines.push_back(line); };
        QLApp hidden(Args(port, mail), own, options);
        EXPECT_TRUE(hidden.InitInstance());
        const auto close = [&] { hidden.CloseMainWindow(); };
        result.status =
            RunLoop([&] { return hidden.Run(); }, [&] { return server.connectionsAccepted() > 0; },
                    scenario.closeOnceConnected ? std::function<void()>(close) : nullptr);
        result.connections = server.connectionsAccepted();
        result.stored = StoredSettings(own);
        return result;
    }
};

TEST_P(WindowlessRunTest, EndsAsTheHiddenApplicationDoes) {
    const Scenario& scenario = GetParam();
    const RunResult windowless = RunWindowless(scenario);
    const RunResult application = RunHiddenApplication(scenario);

    EXPECT_EQ(windowless.status, scenario.status);
    EXPECT_EQ(windowless.lines, scenario.lines);
    EXPECT_EQ(application.status, windowless.status);
    EXPECT_EQ(application.lines, windowless.lines);
    EXPECT_EQ(application.connections, windowless.connections);
    // Each run had a server and a mail folder of its own.
    SettingsRecord applicationStored = application.stored;
    applicationStored.port = windowless.stored.port;
    std::memcpy(applicationStored.saveDirectory, windowless.stored.saveDirectory,
                sizeof applicationStored.saveDirectory);
    EXPECT_EQ(std::memcmp(&applicationStored, &windowless.stored, sizeof(SettingsRecord)), 0);
    EXPECT_EQ(windowless.stored.lastCheckTime, scenario.reachesTheCheckEnd ? clock.Now() : 0);
    EXPECT_EQ(GetText(windowless.stored.host), "127.0.0.1"); // stored at the close all the same
}

const std::vector<MailboxMessage> kOneMessage = {{"m1", "Subject: one\r\n\r\nFirst.\r\n"}};

INSTANTIATE_TEST_SUITE_P(
    Endings, WindowlessRunTest,
    testing::Values(
        Scenario{"Retrieves",
                 [](ScriptedPop3Server& s) { s.ServeMailbox(Pop3Mailbox(kOneMessage, kPassword)); },
                 false,
                 0,
                 {},
                 true},
        Scenario{"RefusedLogin",
                 [](ScriptedPop3Server& s) { s.ServeMailbox(Pop3Mailbox(kOneMessage, "other")); },
                 false,
                 77,
                 {"Failed to retrieve messages (the server refused PASS: -ERR authentication "
                  "failed)"},
                 true},
        Scenario{"ClosedBeforeTheCheckEnded",
                 [](ScriptedPop3Server& s) {
                     s.ServeMailbox(Pop3Mailbox(kOneMessage, kPassword));
                     s.InjectFault(Fault::Stall("GREETING"));
                 },
                 true,
                 75,
                 {"closed before the check ended"},
                 false},
        Scenario{"RefusedConnection",
                 nullptr,
                 false,
                 69,
                 {"Failed to connect to 127.0.0.1 (connection refused)"},
                 false}),
    CaseName());

TEST_F(ShellTest, AWindowlessRunRefusesAStoreThatAnotherUserCouldHaveWritten) {
    ASSERT_TRUE(OpenProgramKey(store).SetDword("NotifyNewMail", 1)); // makes the store
    ASSERT_EQ(::chmod(store.registryPath().c_str(), 0666), 0);
    QLCommandLineInfo info;
    const char* argv[] = {"quillon", "--check-now", "hidden", "host:mail", "login:carol"};
    info.ParseCommandLine(5, argv);
    WindowlessRun run(store, info, {&clock, {}, {}});

    testing::internal::CaptureStderr();
    EXPECT_FALSE(run.Start());
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::StartsWith("quillon: The settings store " + store.registryPath() +
                                    " is not safe: "));
    EXPECT_EQ(run.startFailureStatus(), 78);
    EXPECT_EQ(run.document(), nullptr); // nothing was read
}

TEST_F(ShellTest, AWindowlessRunWithoutSocketsSaysSoAsAHeadlessRunDoes) {
    QLCommandLineInfo info;
    const char* argv[] = {"quillon", "--check-now", "hidden"};
    info.ParseCommandLine(3, argv);
    WindowlessRun run(store, info, {&clock, [] { return false; }, {}});

    testing::internal::CaptureStderr();
    EXPECT_FALSE(run.Start());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Quillon: Windows sockets initialization failed.\n");
    EXPECT_EQ(run.startFailureStatus(), 1);
}

// Ended from outside (as SIGTERM would) while the provider has not answered: not signed in, try
// again later.
TEST_F(ShellTest, AnAuthorizeRunClosedBeforeTheSignInEndedExits75) {
    QTcpServer silentProvider;
    ASSERT_TRUE(silentProvider.listen(QHostAddress::LocalHost, 0));
    const std::string url = "http://127.0.0.1:" + std::to_string(silentProvider.serverPort());
    const std::vector<std::string> args = {
        "quillon",          "--authorize",       "oauth2:other", "client-id:quillon",
        "token-url:" + url, "device-url:" + url, "scope:mail"};
    std::vector<const char*> argv;
    argv.reserve(args.size());
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    QLCommandLineInfo info;
    info.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    std::vector<std::string> lines;
    WindowlessRun run(store, info,
                      {&clock, {}, [&](const std::string& line) { lines.push_back(line); }});
    ASSERT_TRUE(run.Start());
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (silentProvider.hasPendingConnections()) {
            poll.stop();
            run.Close();
        }
    });
    poll.start(5);
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    safety.start(20000);

    EXPECT_EQ(run.Run(), 75);
    EXPECT_TRUE(lines.empty());
}

} // namespace
} // namespace quillon::test
