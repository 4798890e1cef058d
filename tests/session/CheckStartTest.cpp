// Checks that must not connect, or not yet: a login that would break a command line, a store that
// cannot be read, and another copy of the program checking the same mailbox; and one that must,
// on a second store beside the first.
#include "tests/support/CaseName.h"
#include "tests/support/CheckFixture.h"
#include "tests/support/ForeignStoreLock.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/TestAccount.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>

namespace quillon::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class CheckStart : public CheckFixture {
protected:
    void ServeOne() { server.ServeMailbox(Pop3Mailbox({Message("m1", "One")}, kPassword)); }

    ScriptedPop3Server server;
};

// --- A user name or password with a line break is never sent: no connection at all. ---

struct LineBreakCase {
    const char* name;
    const char* userName;
    const char* password;
};

void PrintTo(const LineBreakCase& c, std::ostream* out) {
    *out << c.name;
}

class LoginLineBreak : public CheckStart, public testing::WithParamInterface<LineBreakCase> {};

TEST_P(LoginLineBreak, FailsBeforeConnecting) {
    ServeOne();
    NewDoc(server.port());
    SetText(doc->Settings().userName, GetParam().userName);
    SetText(doc->Settings().password, GetParam().password);
    const int64_t holdOff = doc->retryNotBefore();

    doc->StartCheck();
    PumpQueued();

    EXPECT_EQ(server.connectionsAccepted(), 0);
    EXPECT_EQ(server.mailbox().messages().size(), 1u);
    EXPECT_EQ(doc->connectionState(), ConnectionState::Idle);
    EXPECT_FALSE(doc->checkAttempted());
    EXPECT_EQ(doc->retryNotBefore(), holdOff);
    const char* status =
        "Failed to connect to 127.0.0.1: the user name or password holds a line break";
    EXPECT_THAT(shell.statusTexts, ElementsAre(status));
    ASSERT_EQ(shell.reports.size(), 1u);
    EXPECT_EQ(shell.reports[0].outcome, CheckOutcome::SettingsUnusable);
    EXPECT_EQ(shell.reports[0].status, status);
    EXPECT_EQ(shell.reports[0].cause, ""); // the status says it all
}

INSTANTIATE_TEST_SUITE_P(
    Logins, LoginLineBreak,
    testing::Values(LineBreakCase{"PasswordThenACommand", kUser, "secret\r\nDELE 1"},
                    LineBreakCase{"LineFeedInTheUserName", "carol\nDELE 1", kPassword},
                    LineBreakCase{"CarriageReturnEndingThePassword", kUser, "s3cret\r"}),
    CaseName{});

// --- A store or key file that exists but cannot be read: nothing loaded, stored or checked. ---

struct UnreadableCase {
    const char* name;
    // Makes the store or key file unreadable; returns the status the document must show.
    std::function<std::string(const TempStore&, std::unique_ptr<ForeignStoreLock>&)> spoil;
};

void PrintTo(const UnreadableCase& c, std::ostream* out) {
    *out << c.name;
}

class UnreadableStore : public CheckStart, public testing::WithParamInterface<UnreadableCase> {
protected:
    // Settings and ids a user would lose if defaults were written over them.
    void PlantUserSettings() {
        SettingsRecord record;
        SetText(record.host, kLoopback);
        record.port = server.port();
        SetText(record.userName, kUser);
        SetText(record.password, kPassword);
        SetText(record.saveDirectory, mailDir.path() + "/");
        record.removeAfterRetrieval = 1;
        record.filterCount = 1;
        SetText(record.filters[0].fieldName, "Subject");
        record.responseTimeout = 90;
        SaveSettings(store, record);
        StoreUidl(store, "1 m1\r\n.\r\n");
    }

    ShortStorePatience patience;
};

TEST_P(UnreadableStore, IsNeitherLoadedNorOverwrittenAndNoCheckRuns) {
    ServeOne();
    PlantUserSettings();
    std::unique_ptr<ForeignStoreLock> foreignLock;
    const std::string status = GetParam().spoil(store, foreignLock);
    const std::string storeBytes = ReadFileBytes(store.registryPath());
    const std::string keyBytes = ReadFileBytes(store.keyPath());

    testing::internal::CaptureStderr();
    doc = std::make_unique<QLDoc>(clock, store);
    doc->SetHost(&shell);
    doc->StartCheck();
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(doc->storeProblem().has_value());
    EXPECT_EQ(GetText(doc->Settings().host), "localhost"); // the defaults, loaded from nowhere
    EXPECT_THAT(shell.statusTexts, ElementsAre(status));
    ASSERT_EQ(shell.reports.size(), 1u);
    EXPECT_EQ(shell.reports[0].outcome, CheckOutcome::SettingsUnusable);
    EXPECT_NE(errors.find(doc->storeProblem()->path), std::string::npos) << errors;

    // The lock may end now; what the document holds is still nothing it may store.
    foreignLock.reset();
    clock.Advance(3600);
    doc->Tick();
    doc->StoreSettings();
    doc->DeleteContents();
    PumpQueued();
    EXPECT_EQ(server.connectionsAccepted(), 0);
    EXPECT_EQ(shell.statusTexts.back(), status);
    EXPECT_EQ(ReadFileBytes(store.registryPath()), storeBytes);
    EXPECT_EQ(ReadFileBytes(store.keyPath()), keyBytes);
}

std::string StoreStatus(const TempStore& store) {
    return "The settings store " + store.registryPath() + " cannot be read";
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableStore,
    testing::Values(
        UnreadableCase{"LockedByAnotherProgram",
                       [](const TempStore& store, std::unique_ptr<ForeignStoreLock>& lock) {
                           lock = std::make_unique<ForeignStoreLock>(store.registryPath());
                           EXPECT_TRUE(lock->held());
                           return StoreStatus(store);
                       }},
        UnreadableCase{"NotAStore",
                       [](const TempStore& store, std::unique_ptr<ForeignStoreLock>&) {
                           std::filesystem::remove(store.registryPath());
                           WriteFileBytes(store.registryPath(), "these are not the settings\n");
                           return StoreStatus(store);
                       }},
        UnreadableCase{"MalformedKeyFile",
                       [](const TempStore& store, std::unique_ptr<ForeignStoreLock>&) {
                           WriteFileBytes(store.keyPath(), "not a key\n");
                           return "The settings key file " + store.keyPath() + " cannot be used";
                       }}),
    CaseName{});

// --- Two copies of the program sharing a store check one at a time. ---

TEST_F(CheckStart, AnotherCopyCheckingHoldsThisOneOffUntilItEnds) {
    ServeOne();
    server.InjectFault(Fault::Stall("STAT"));
    NewDoc(server.port());
    RecordingHost otherShell;
    const std::unique_ptr<QLDoc> other = MakeDoc(otherShell, server.port());
    doc->StartCheck();
    ASSERT_TRUE(PumpUntil([this] { return server.commands().size() == 3; }));

    clock.Advance(30); // past the other copy's start-up delay, and to the first one's last second
    other->Tick();

    EXPECT_EQ(other->connectionState(), ConnectionState::Idle);
    EXPECT_FALSE(other->checkAttempted());
    EXPECT_THAT(otherShell.statusTexts,
                ElementsAre("Another copy of Quillon is checking this mailbox"));
    ASSERT_EQ(otherShell.reports.size(), 1u);
    EXPECT_EQ(otherShell.reports[0].outcome, CheckOutcome::AnotherCopyChecking);
    EXPECT_EQ(server.connectionsAccepted(), 1);

    // The first copy's check ends (here by its reply time-out): the next tick of the other starts.
    clock.Advance(1);
    doc->Tick();
    ASSERT_EQ(shell.LastStatus(), "Server didn't respond");
    other->Tick();
    EXPECT_EQ(other->connectionState(), ConnectionState::Connecting);
    EXPECT_TRUE(PumpUntil([&] { return other->connectionState() == ConnectionState::Idle; }));
    EXPECT_EQ(otherShell.LastStatus(), "Retrieved 1 new message");
    EXPECT_TRUE(std::filesystem::exists(store.registryPath() + ".lock"));
}

// Both copies started before either checked: the second must not retrieve what the first saved.
TEST_F(CheckStart, ACheckReadsWhatAnotherCopySavedSinceItStarted) {
    server.ServeMailbox(Pop3Mailbox({Message("m1", "One"), Message("m2", "Two")}, kPassword));
    NewDoc(server.port());
    RecordingHost otherShell;
    const std::unique_ptr<QLDoc> other = MakeDoc(otherShell, server.port());

    ASSERT_TRUE(RunCheck());
    ASSERT_EQ(shell.LastStatus(), "Retrieved 2 new messages");
    other->StartCheck();
    ASSERT_TRUE(PumpUntil([&] { return other->connectionState() == ConnectionState::Idle; }));

    EXPECT_EQ(otherShell.LastStatus(), "No new messages");
    EXPECT_EQ(server.commands().back(), "QUIT");
    EXPECT_EQ(server.commands()[server.commands().size() - 2], "UIDL");
    EXPECT_FALSE(std::filesystem::exists(SavedName(3)));
    EXPECT_THAT(server.Problems(), IsEmpty());
}

// --- A second store in the same process is a mailbox of its own. ---

// Its ids, settings, key and lock are its own: a check on it knows only what it holds, and is not
// held off by a check running on the other store.
TEST_F(CheckStart, ASecondStoreKeepsItsOwnIdsSettingsKeyAndLock) {
    ServeOne();
    server.InjectFault(Fault::Stall("STAT"));
    NewDoc(server.port());
    const TempStore second;
    StoreUidl(second, "1 m1\r\n.\r\n");
    ScriptedPop3Server secondServer;
    secondServer.ServeMailbox(Pop3Mailbox({Message("m1", "One"), Message("m2", "Two")}, kPassword));
    RecordingHost secondShell;
    const std::unique_ptr<QLDoc> other = MakeDoc(secondShell, secondServer.port(), second);
    doc->StartCheck();
    ASSERT_TRUE(PumpUntil([this] { return server.commands().size() == 3; })); // it holds its lock

    other->StartCheck();
    ASSERT_TRUE(PumpUntil([&] { return other->connectionState() == ConnectionState::Idle; }));

    EXPECT_EQ(secondShell.LastStatus(), "Retrieved 1 new message");
    EXPECT_EQ(StoredUidl(second), "1 m1\r\n2 m2\r\n.\r\n");
    EXPECT_EQ(StoredSettings(second).lastCheckTime, clock.Now());
    EXPECT_FALSE(StoredUidl(store).has_value()) << "the first store is not written to";
    EXPECT_FALSE(OpenProgramKey(store).QueryValue("Settings00").has_value());
    EXPECT_NE(ReadFileBytes(second.keyPath()), ReadFileBytes(store.keyPath()));
    EXPECT_TRUE(std::filesystem::exists(second.registryPath() + ".lock"));
    EXPECT_EQ(doc->connectionState(), ConnectionState::Connected);
}

} // namespace
} // namespace quillon::test
