// What a check logs in with, and what happens when it cannot: a keyring that does not answer, a
// password given for the run, a server that refuses the password again and again, and a lock
// file that is no file.
#include "platform/CheckLock.h"
#include "session/QLCommandLineInfo.h"
#include "settings/SecretValue.h"
#include "tests/support/CheckFixture.h"
#include "tests/support/HeldKeyring.h"
#include "tests/support/ScriptedPop3Server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace quillon::test {
namespace {

class CredentialsTest : public CheckFixture {
protected:
    QLDoc& NewKeyringDoc() {
        SavePasswordInKeyring(store, true);
        doc = std::make_unique<QLDoc>(clock, store, &keyring);
        doc->SetHost(&shell);
        SettingsRecord& settings = doc->Settings();
        SetText(settings.host, kLoopback);
        settings.port = server.port();
        SetText(settings.userName, kUser);
        SetText(settings.password, kPassword); // never used: no silent fallback
        return *doc;
    }

    int PassCommands() const {
        const auto& sent = server.commands();
        return static_cast<int>(std::count_if(
            sent.begin(), sent.end(), [](const std::string& c) { return c.starts_with("PASS "); }));
    }

    HeldKeyring keyring;
    ScriptedPop3Server server;
};

TEST_F(CredentialsTest, AKeyringThatNeverAnswersFailsTheCheckAfterTheConnectionTimeOut) {
    NewKeyringDoc();
    doc->StartCheck();
    ASSERT_EQ(doc->connectionState(), ConnectionState::Preparing);
    ASSERT_EQ(keyring.calls.size(), 1u);

    clock.Advance(doc->Settings().connectionTimeout - 1);
    doc->Tick();
    EXPECT_EQ(doc->connectionState(), ConnectionState::Preparing);
    EXPECT_THAT(shell.reports, testing::IsEmpty());

    clock.Advance(1);
    doc->Tick();
    EXPECT_EQ(doc->connectionState(), ConnectionState::Idle);
    EXPECT_EQ(shell.LastStatus(), "The system keyring cannot be reached");
    ASSERT_EQ(shell.reports.size(), 1u);
    EXPECT_EQ(shell.reports[0].outcome, CheckOutcome::SettingsUnusable);
    EXPECT_EQ(doc->retryNotBefore(), clock.Now() + 60);

    // The answer that comes after all starts nothing.
    keyring.calls[0]({KeyringReply::Status::Done, kPassword, {}});
    PumpQueued();
    EXPECT_EQ(server.connectionsAccepted(), 0);
    EXPECT_EQ(shell.reports.size(), 1u);
}

TEST_F(CredentialsTest, AKeyringThatCannotBeReachedFailsTheCheckWithoutAnyOtherPassword) {
    NewKeyringDoc();
    doc->StartCheck();
    ASSERT_EQ(keyring.calls.size(), 1u);
    keyring.calls[0]({KeyringReply::Status::Unreachable, {}, "no Secret Service"});

    EXPECT_EQ(doc->connectionState(), ConnectionState::Idle);
    EXPECT_EQ(shell.LastStatus(), "The system keyring cannot be reached");
    ASSERT_EQ(shell.reports.size(), 1u);
    EXPECT_EQ(shell.reports[0].outcome, CheckOutcome::SettingsUnusable);
    EXPECT_EQ(shell.reports[0].cause, "no Secret Service");
    PumpQueued();
    EXPECT_EQ(server.connectionsAccepted(), 0);
}

// Before, the password of --password-file was stored after the check, so a password handed over
// through a pipe was left on disk all the same.
TEST_F(CredentialsTest, APasswordGivenForTheRunIsNeverStored) {
    server.ServeMailbox(Pop3Mailbox({}, "for-this-run"));
    NewDoc(server.port());
    doc->StoreSettings();
    QLCommandLineInfo info;
    info.optSeen = true;
    info.passwordFromFile = "for-this-run";
    doc->ApplyCommandLine(info);

    ASSERT_TRUE(RunCheck());
    doc->DeleteContents();

    EXPECT_EQ(shell.LastStatus(), "No new messages");
    EXPECT_EQ(GetText(StoredSettings(store).password), kPassword);
    EXPECT_EQ(GetText(doc->Settings().password), kPassword);
}

// A wrong password was sent 70 times in 70 seconds with freq:0. Now a minute after each refusal
// (the doubling stops at the check frequency, here none), then a pause until the settings change
// or a check by hand.
TEST_F(CredentialsTest, RefusedLoginsAreRetriedLaterAndLaterThenPause) {
    server.ServeMailbox(Pop3Mailbox({}, "the-right-one"));
    NewDoc(server.port());
    doc->Settings().checkFrequency = 0;
    const int64_t start = clock.Now();
    std::vector<int64_t> attempts;
    for (int64_t t = start; t <= start + 900; ++t) {
        clock.Set(t);
        const int before = PassCommands();
        doc->Tick();
        ASSERT_TRUE(PumpUntil([this] { return doc->connectionState() == ConnectionState::Idle; }));
        if (PassCommands() > before) {
            attempts.push_back(t - start);
        }
    }

    EXPECT_THAT(attempts, testing::ElementsAre(30, 90, 150));
    EXPECT_TRUE(doc->automaticChecksPaused());
    EXPECT_EQ(shell.LastStatus(),
              "Automatic checks paused: the server refused the user name or password");
    EXPECT_EQ(shell.reports.back().outcome, CheckOutcome::LoginRefused);

    // By hand it checks at once; refused again, the pause holds on.
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(PassCommands(), 4);
    EXPECT_TRUE(doc->automaticChecksPaused());

    // New settings: the schedule tries again.
    doc->OnSettingsChanged();
    clock.Advance(1);
    doc->Tick();
    ASSERT_TRUE(PumpUntil([this] { return doc->connectionState() == ConnectionState::Idle; }));
    EXPECT_EQ(PassCommands(), 5);
}

// The hold-off doubles up to the check frequency, and never goes below a minute.
TEST_F(CredentialsTest, TheHoldOffAfterARefusalDoublesUpToTheCheckFrequency) {
    server.ServeMailbox(Pop3Mailbox({}, "the-right-one"));
    NewDoc(server.port());
    doc->Settings().checkFrequency = 3;
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(doc->retryNotBefore(), clock.Now() + 60);
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(doc->retryNotBefore(), clock.Now() + 120);
    doc->Settings().checkFrequency = 1;
    doc->OnSettingsChanged();
    ASSERT_TRUE(RunCheck());
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(doc->retryNotBefore(), clock.Now() + 60); // 120 s would pass the frequency
    EXPECT_FALSE(doc->automaticChecksPaused());

    // A success in between starts the count again.
    server.mailbox() = Pop3Mailbox({}, kPassword);
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(doc->retryNotBefore(), 0);
    server.mailbox() = Pop3Mailbox({}, "the-right-one");
    ASSERT_TRUE(RunCheck());
    ASSERT_TRUE(RunCheck());
    EXPECT_FALSE(doc->automaticChecksPaused());
}

// A FIFO at the lock file's path made --check-now wait for ever.
TEST_F(CredentialsTest, ALockFileThatIsNoRegularFileFailsTheCheckAtOnce) {
    server.ServeMailbox(Pop3Mailbox({}, kPassword));
    NewDoc(server.port());
    const std::string lockPath = CheckLockPath(store.registryPath());
    ASSERT_EQ(mkfifo(lockPath.c_str(), 0400), 0);

    ASSERT_TRUE(RunCheck());

    EXPECT_EQ(shell.LastStatus(), "The lock file " + lockPath + " is not a regular file");
    ASSERT_EQ(shell.reports.size(), 1u);
    EXPECT_EQ(shell.reports[0].outcome, CheckOutcome::SettingsUnusable);
    EXPECT_EQ(server.connectionsAccepted(), 0);
}

} // namespace
} // namespace quillon::test
