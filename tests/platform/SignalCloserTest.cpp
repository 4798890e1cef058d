#include "platform/SignalCloser.h"

#include "tests/platform/ScopedProcessState.h"
#include "tests/support/EventPump.h"

#include <gtest/gtest.h>

#include <csignal>

namespace quillon::test {
namespace {

void (*HandlerOf(int signal))(int) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

// Each signal asks once; a second instance stays inert; the old dispositions come back.
TEST(SignalCloserTest, EachSignalRequestsOneClose) {
    const int closeSignals[] = {SIGTERM, SIGINT, SIGHUP};
    ScopedDisposition term(SIGTERM, SIG_DFL);
    ScopedDisposition interrupt(SIGINT, SIG_DFL);
    ScopedDisposition hangup(SIGHUP, SIG_DFL);
    {
        SignalCloser closer;
        ASSERT_TRUE(closer.isActive());
        const SignalCloser second;
        EXPECT_FALSE(second.isActive());
        int requests = 0;
        QObject::connect(&closer, &SignalCloser::closeRequested, [&] { ++requests; });
        for (const int signal : closeSignals) {
            const int before = requests;
            std::raise(signal);
            EXPECT_TRUE(PumpUntil([&] { return requests > before; })) << signal;
            PumpQueued();
            EXPECT_EQ(requests, before + 1) << signal;
        }
    }
    for (const int signal : closeSignals) {
        EXPECT_EQ(HandlerOf(signal), SIG_DFL) << signal;
    }
}

// Under nohup a hangup must not end the run; the other signals still close it.
TEST(SignalCloserTest, AHangupIgnoredAtStartStaysIgnored) {
    ScopedDisposition hangup(SIGHUP, SIG_IGN);
    ScopedDisposition term(SIGTERM, SIG_DFL);
    int requests = 0;
    {
        SignalCloser closer;
        ASSERT_TRUE(closer.isActive());
        QObject::connect(&closer, &SignalCloser::closeRequested, [&] { ++requests; });
        std::raise(SIGHUP);
        PumpQueued();
        EXPECT_EQ(requests, 0);
        std::raise(SIGTERM);
        EXPECT_TRUE(PumpUntil([&] { return requests == 1; }));
    }
    EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
}

} // namespace
} // namespace quillon::test
