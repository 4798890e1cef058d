// The check cycle's time rules: when checks start, when waits run out, what is held off and what
// is stored, with the clock set by hand and the real socket.
#include "session/QLCommandLineInfo.h"
#include "settings/NewMailNotice.h"
#include "tests/support/CaseName.h"
#include "tests/support/CheckFixture.h"
#include "tests/support/ForeignStoreLock.h"
#include "tests/support/ScriptedPop3Server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include <cstring>

namespace quillon::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr int64_t kHoldOff = 60;

class QLDocTest : public CheckFixture {
protected:
    void ServeEmptyMailbox() { server.ServeMailbox(Pop3Mailbox({}, kPassword)); }

    // Finishes whatever check is running and waits for the document to be idle.
    bool Settle() {
        return PumpUntil([this] { return doc->connectionState() == ConnectionState::Idle; });
    }

    ScriptedPop3Server server;
};

TEST_F(QLDocTest, NoAutomaticCheckInTheFirstThirtySecondsButCheckMailboxWorksAtOnce) {
    ServeEmptyMailbox();
    const int64_t start = clock.Now();
    NewDoc(server.port()); // lastCheckTime 0: a check is long overdue
    EXPECT_EQ(doc->retryNotBefore(), start + 30);

    for (int64_t at : {start, start + 1, start + 29}) {
        clock.Set(at);
        doc->Tick();
    }
    PumpQueued();
    EXPECT_EQ(doc->connectionState(), ConnectionState::Idle);
    EXPECT_THAT(shell.statusTexts, IsEmpty());
    EXPECT_EQ(server.connectionsAccepted(), 0);

    clock.Set(start + 30);
    doc->Tick();
    EXPECT_EQ(doc->connectionState(), ConnectionState::Connecting);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(shell.LastStatus(), "No new messages");

    // A second document, checked by hand the moment it exists.
    clock.Set(start);
    shell.statusTexts.clear();
    NewDoc(server.port());
    ASSERT_TRUE(RunCheck());
    EXPECT_THAT(shell.statusTexts, ElementsAre("Connecting to 127.0.0.1", "Connected to 127.0.0.1",
                                               "No new messages"));
}

TEST_F(QLDocTest, CheckMailboxWhileACheckRunsDoesNothing) {
    // The server accepts and then says nothing.
    NewDoc(server.port());
    doc->StartCheck();
    ASSERT_TRUE(PumpUntil([this] { return doc->connectionState() == ConnectionState::Connected; }));

    doc->StartCheck();
    PumpQueued();

    EXPECT_THAT(shell.statusTexts,
                ElementsAre("Connecting to 127.0.0.1", "Connected to 127.0.0.1"));
    EXPECT_EQ(server.connectionsAccepted(), 1);
}

// --- Waits that run out: the report, the hold-off, and nothing stamped or stored. ---

enum class Peer { NothingListening, NeverGreets, StallsAtStat };

struct TimeoutCase {
    const char* name;
    Peer peer;
    bool connectionTimeout; // else the reply time-out
    const char* status;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TimeoutCase& c, std::ostream* out) {
    *out << c.name;
}

class Timeout : public QLDocTest, public testing::WithParamInterface<TimeoutCase> {
protected:
    // Starts a check and runs it to the point where it waits.
    void StartAndReachTheWait(Peer peer) {
        doc->StartCheck();
        switch (peer) {
        case Peer::NothingListening:
            PumpQueued(); // the refusal arrives and is dropped
            ASSERT_EQ(doc->connectionState(), ConnectionState::Connecting);
            break;
        case Peer::NeverGreets:
            ASSERT_TRUE(
                PumpUntil([this] { return doc->connectionState() == ConnectionState::Connected; }));
            break;
        case Peer::StallsAtStat:
            ASSERT_TRUE(PumpUntil([this] { return server.commands().size() == 3; }));
            break;
        }
    }
};

TEST_P(Timeout, ReportsClosesAndHoldsTheNextAttemptOffForAMinute) {
    const TimeoutCase& c = GetParam();
    if (c.peer == Peer::StallsAtStat) {
        ServeEmptyMailbox();
        server.InjectFault(Fault::Stall("STAT"));
    }
    const uint16_t port =
        c.peer == Peer::NothingListening ? ScriptedPop3Server::UnusedPort() : server.port();
    const std::string storedListing = "3 uid-kept\r\n.\r\n";
    StoreUidl(store, storedListing);
    NewDoc(port);
    doc->Settings().lastCheckTime = 1000; // long due
    const int64_t wait =
        c.connectionTimeout ? doc->Settings().connectionTimeout : doc->Settings().responseTimeout;
    StartAndReachTheWait(c.peer);
    const std::vector<std::string> shownWhileWaiting = shell.statusTexts;

    clock.Advance(wait - 1);
    doc->Tick();
    EXPECT_NE(doc->connectionState(), ConnectionState::Idle);
    EXPECT_EQ(shell.statusTexts, shownWhileWaiting);

    clock.Advance(1);
    doc->Tick();
    EXPECT_EQ(doc->connectionState(), ConnectionState::Idle);
    EXPECT_EQ(shell.LastStatus(), c.status);
    EXPECT_EQ(shell.statusTexts.size(), shownWhileWaiting.size() + 1);
    EXPECT_EQ(doc->retryNotBefore(), clock.Now() + kHoldOff);
    EXPECT_EQ(doc->timeoutAt(), 0);
    EXPECT_EQ(doc->Settings().lastCheckTime, 1000);
    EXPECT_EQ(StoredUidl(store), storedListing);
    EXPECT_TRUE(PumpUntil([this] { return server.clientGone(); }));
    for (const std::string& command : server.commands()) {
        EXPECT_NE(command, "QUIT"); // abandoned, not logged off
    }

    // Still due: the schedule tries again once the hold-off has passed.
    clock.Advance(kHoldOff - 1);
    doc->Tick();
    EXPECT_EQ(doc->connectionState(), ConnectionState::Idle);
    clock.Advance(1);
    doc->Tick();
    EXPECT_EQ(doc->connectionState(), ConnectionState::Connecting);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, Timeout,
    testing::Values(
        TimeoutCase{"ConnectionRefused", Peer::NothingListening, true,
                    "Failed to Connect to 127.0.0.1 within 45 seconds."},
        // The greeting must come within the connection time-out.
        TimeoutCase{"AcceptedButNeverGreeted", Peer::NeverGreets, true, "Server didn't respond"},
        TimeoutCase{"NoReplyToStat", Peer::StallsAtStat, false, "Server didn't respond"}),
    CaseName{});

// A reply that keeps arriving is not silent: each piece restarts the wait.
TEST_F(QLDocTest, DataThatKeepsArrivingRestartsTheReplyTimeout) {
    server.ServeMailbox(Pop3Mailbox({Message("m1", "One")}, kPassword));
    server.InjectFault(Fault::Stall("RETR"));
    NewDoc(server.port());
    doc->StartCheck();
    ASSERT_TRUE(PumpUntil([this] { return server.commands().size() == 5; })); // RETR 1
    ASSERT_EQ(doc->timeoutAt(), clock.Now() + 30);

    clock.Advance(20);
    server.SendNow("+OK 120 octets\r\nSubject: One\r\n");
    ASSERT_TRUE(PumpUntil([this] { return doc->timeoutAt() == clock.Now() + 30; }));
    clock.Advance(29);
    doc->Tick();
    EXPECT_EQ(doc->connectionState(), ConnectionState::Connected);
    EXPECT_EQ(shell.LastStatus(), "Retrieving message 1 of 1");

    clock.Advance(1);
    doc->Tick();
    EXPECT_EQ(shell.LastStatus(), "Server didn't respond");
}

// --- The schedule. ---

struct ScheduleCase {
    const char* name;
    int32_t checkFrequency;
    int64_t dueAfter; // seconds after the end of the last check
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ScheduleCase& c, std::ostream* out) {
    *out << c.name;
}

class Schedule : public QLDocTest, public testing::WithParamInterface<ScheduleCase> {};

TEST_P(Schedule, ACheckIsDueFrequencyMinutesAfterTheLastOneEnded) {
    ServeEmptyMailbox();
    NewDoc(server.port()).Settings().checkFrequency = GetParam().checkFrequency;
    clock.Advance(1000); // past the start-up delay
    ASSERT_TRUE(RunCheck());
    const int64_t ended = clock.Now();
    ASSERT_EQ(doc->Settings().lastCheckTime, ended);
    ASSERT_EQ(doc->retryNotBefore(), 0);

    if (GetParam().dueAfter > 0) {
        clock.Set(ended + GetParam().dueAfter - 1);
        doc->Tick();
        EXPECT_EQ(doc->connectionState(), ConnectionState::Idle);
    }
    clock.Set(ended + GetParam().dueAfter);
    doc->Tick();
    EXPECT_EQ(doc->connectionState(), ConnectionState::Connecting);
    EXPECT_TRUE(Settle());
    EXPECT_EQ(server.connectionsAccepted(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Frequencies, Schedule,
    testing::Values(ScheduleCase{"FiveMinutes", 5, 300}, ScheduleCase{"OneMinute", 1, 60},
                    // Each completed check is due again at once: the next tick starts one.
                    ScheduleCase{"Zero", 0, 0}),
    CaseName{});

// 60 times the frequency is past 32 bits: the due time must not wrap into the past.
TEST_F(QLDocTest, AFrequencyOfFortyMillionMinutesIsNotDueAnHourLater) {
    NewDoc(server.port());
    QLCommandLineInfo info;
    info.ParseParam("freq:40000000");
    doc->ApplyCommandLine(info);
    ASSERT_EQ(doc->Settings().checkFrequency, 40'000'000);
    clock.Advance(100); // past the start-up delay
    doc->Settings().lastCheckTime = static_cast<int32_t>(clock.Now());

    clock.Advance(3600);
    doc->Tick();

    EXPECT_EQ(doc->connectionState(), ConnectionState::Idle);
    EXPECT_THAT(shell.statusTexts, IsEmpty());
}

TEST_F(QLDocTest, ALastCheckTimeInTheFutureHoldsChecksOffUntilItHasPassed) {
    ServeEmptyMailbox();
    NewDoc(server.port());
    const int64_t start = clock.Now();
    doc->Settings().lastCheckTime = static_cast<int32_t>(start + 1000);
    doc->Settings().checkFrequency = 1;

    clock.Set(start + 1059);
    doc->Tick();
    EXPECT_EQ(doc->connectionState(), ConnectionState::Idle);

    clock.Set(start + 1060);
    doc->Tick();
    EXPECT_EQ(doc->connectionState(), ConnectionState::Connecting);
    EXPECT_TRUE(Settle());
}

TEST_F(QLDocTest, WithAutomaticCheckingOffOnlyAManualCheckStartsAndItIsStillTimedOut) {
    NewDoc(server.port()).Settings().autoCheckEnabled = 0; // the server never greets
    clock.Advance(int64_t{24} * 3600);
    doc->Tick();
    PumpQueued();
    EXPECT_EQ(doc->connectionState(), ConnectionState::Idle);
    EXPECT_EQ(server.connectionsAccepted(), 0);

    doc->StartCheck();
    ASSERT_TRUE(PumpUntil([this] { return doc->connectionState() == ConnectionState::Connected; }));
    clock.Advance(doc->Settings().connectionTimeout);
    doc->Tick();

    EXPECT_EQ(doc->connectionState(), ConnectionState::Idle);
    EXPECT_EQ(shell.LastStatus(), "Server didn't respond");
}

TEST_F(QLDocTest, PollCountdownClosesOnlyAfterChecksThatReachTheirEnd) {
    ServeEmptyMailbox();
    NewDoc(server.port());
    QLCommandLineInfo info;
    info.ParseParam("polls:2");
    doc->ApplyCommandLine(info);
    ASSERT_EQ(doc->remainingPolls(), 2);

    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(shell.LastStatus(), "No new messages");
    EXPECT_EQ(doc->remainingPolls(), 1);

    // A check abandoned by its reply time-out does not count.
    server.InjectFault(Fault::Stall("STAT"));
    doc->StartCheck();
    ASSERT_TRUE(PumpUntil([this] { return server.commands().size() == 7; }));
    clock.Advance(doc->Settings().responseTimeout);
    doc->Tick();
    ASSERT_EQ(shell.LastStatus(), "Server didn't respond");
    EXPECT_EQ(doc->remainingPolls(), 1);
    EXPECT_EQ(shell.closeRequests, 0);

    // A failed check that reached its end counts: the last one asks for the close.
    server.InjectFault(Fault::Err("PASS"));
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(shell.LastStatus(), "Failed to retrieve messages");
    EXPECT_EQ(doc->remainingPolls(), 0);
    EXPECT_EQ(shell.closeRequests, 1);

    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(shell.closeRequests, 1); // 0 means no limit
    EXPECT_THAT(server.Problems(), IsEmpty());
}

// --- Checks that cannot even start, or cannot get a connection. ---

class UnresolvableHost : public QLDocTest, public testing::WithParamInterface<const char*> {};

TEST_P(UnresolvableHost, FailsAsSoonAsTheLookUpFailsWithoutHoldOff) {
    const std::string name = GetParam();
    NewDoc(110, name);
    const int64_t holdOffBefore = doc->retryNotBefore();

    doc->StartCheck();
    EXPECT_EQ(doc->connectionState(), ConnectionState::Connecting); // the look-up does not block
    ASSERT_TRUE(Settle());

    // The clock never moved: no time-out was involved.
    EXPECT_THAT(shell.statusTexts,
                ElementsAre("Connecting to " + name, "Failed to connect to " + name));
    EXPECT_EQ(doc->retryNotBefore(), holdOffBefore);
    EXPECT_EQ(doc->timeoutAt(), 0);
    EXPECT_EQ(doc->Settings().lastCheckTime, 0);
    EXPECT_FALSE(doc->checkAttempted()); // closing now stores nothing

    // While the check is due, the next tick after the start-up delay tries again.
    clock.Set(holdOffBefore);
    doc->Tick();
    EXPECT_EQ(doc->connectionState(), ConnectionState::Connecting);
    EXPECT_TRUE(Settle());
}

INSTANTIATE_TEST_SUITE_P(ReservedNames, UnresolvableHost,
                         testing::Values("mail.quillon.invalid", "MAIL.Quillon.INVALID."));

TEST_F(QLDocTest, AnUnresolvableHostLeavesAnEarlierAttemptCounted) {
    ServeEmptyMailbox();
    NewDoc(server.port());
    ASSERT_TRUE(RunCheck());
    SetText(doc->Settings().host, "mail.quillon.invalid");

    ASSERT_TRUE(RunCheck());

    EXPECT_EQ(shell.LastStatus(), "Failed to connect to mail.quillon.invalid");
    EXPECT_TRUE(doc->checkAttempted()); // closing still stores the settings
}

struct NoStartCase {
    const char* name;
    const char* host;
    const char* userName;
    const char* byHand; // what "Check Mailbox" shows
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const NoStartCase& c, std::ostream* out) {
    *out << c.name;
}

class NoStart : public QLDocTest, public testing::WithParamInterface<NoStartCase> {};

// The schedule starts nothing, shows nothing and reports nothing, however often it finds the
// check due; "Check Mailbox" says what to set.
TEST_P(NoStart, EmptyHostOrUserNameStartsNothingAndCheckMailboxSaysWhatIsMissing) {
    NewDoc(server.port());
    SetText(doc->Settings().host, GetParam().host);
    SetText(doc->Settings().userName, GetParam().userName);

    doc->StartCheck();
    for (int tick = 0; tick < 3; ++tick) {
        clock.Advance(3600);
        doc->Tick();
    }
    PumpQueued();
    EXPECT_THAT(shell.statusTexts, IsEmpty());
    EXPECT_EQ(shell.reports.size(), 1u); // the StartCheck's

    doc->StartCheckByHand();
    PumpQueued();
    EXPECT_EQ(doc->connectionState(), ConnectionState::Idle);
    EXPECT_FALSE(doc->checkAttempted());
    EXPECT_THAT(shell.statusTexts, ElementsAre(GetParam().byHand));
    EXPECT_EQ(server.connectionsAccepted(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EmptyTexts, NoStart,
    testing::Values(NoStartCase{"EmptyHost", "", kUser, "Set the mail server in Options first"},
                    NoStartCase{"EmptyUser", kLoopback, "", "Set the user name in Options first"}),
    CaseName{});

TEST_F(QLDocTest, AConnectionThatCannotEvenBeAttemptedFailsAtOnce) {
    NewDoc(0); // no port to connect to
    const int64_t holdOffBefore = doc->retryNotBefore();

    doc->StartCheck();

    EXPECT_EQ(doc->connectionState(), ConnectionState::Idle);
    EXPECT_THAT(shell.statusTexts,
                ElementsAre("Connecting to 127.0.0.1", "Failed to connect to 127.0.0.1"));
    EXPECT_FALSE(doc->checkAttempted());
    EXPECT_EQ(doc->retryNotBefore(), holdOffBefore);
}

// --- The document's life: closing down, a new document, the command line. ---

TEST_F(QLDocTest, DeleteContentsAbandonsACheckWithoutQuitAndStoresWhenOneWasAttempted) {
    NewDoc(server.port()); // the server never greets
    doc->Settings().nextFileNumber = 77;
    doc->StartCheck();
    ASSERT_TRUE(PumpUntil([this] { return doc->connectionState() == ConnectionState::Connected; }));

    doc->DeleteContents();

    EXPECT_EQ(doc->connectionState(), ConnectionState::Idle);
    EXPECT_EQ(shell.viewClears, 1);
    EXPECT_EQ(StoredSettings(store).nextFileNumber, 77u);
    EXPECT_TRUE(PumpUntil([this] { return server.clientGone(); }));
    EXPECT_THAT(server.commands(), IsEmpty());
    EXPECT_THAT(shell.statusTexts,
                ElementsAre("Connecting to 127.0.0.1", "Connected to 127.0.0.1"));

    // A new document forgets the attempt: closing it again stores nothing.
    ASSERT_TRUE(doc->OnNewDocument());
    EXPECT_FALSE(doc->checkAttempted());
    EXPECT_EQ(doc->title(), "");
    doc->Settings().nextFileNumber = 99;
    doc->DeleteContents();
    EXPECT_EQ(StoredSettings(store).nextFileNumber, 77u);
}

// Every setting is stored in one commit: another program holding the store keeps all of them as
// they were, silently, and the next store writes all of them.
TEST_F(QLDocTest, StoreSettingsWritesEveryValueOrNoneOfThem) {
    NewDoc(server.port());
    doc->StoreSettings();
    doc->Settings().nextFileNumber = 41;
    doc->Security() = {SecurityMode::Pop3s, "/etc/ssl/mail-ca.pem"};
    doc->Login().method = LoginMethod::Sasl;
    doc->Login().saslMechanism = "CRAM-MD5";
    doc->Login().provider.clientId = "quillon-client";
    doc->SetNotifyNewMail(false);
    const ShortStorePatience patience;
    auto foreignLock = std::make_unique<ForeignStoreLock>(store.registryPath());
    ASSERT_TRUE(foreignLock->held());
    const std::string before = ReadFileBytes(store.registryPath());

    doc->StoreSettings();

    EXPECT_EQ(ReadFileBytes(store.registryPath()), before);
    EXPECT_THAT(shell.statusTexts, IsEmpty());
    foreignLock.reset();
    doc->StoreSettings();
    EXPECT_EQ(StoredSettings(store).nextFileNumber, 41u);
    ConnectionSecurity security;
    LoadConnectionSecurity(store, security);
    EXPECT_EQ(security.mode, SecurityMode::Pop3s);
    EXPECT_EQ(security.trustedCertificates, "/etc/ssl/mail-ca.pem");
    LoginSettings login;
    LoadLoginSettings(store, login);
    EXPECT_EQ(login.method, LoginMethod::Sasl);
    EXPECT_EQ(login.saslMechanism, "CRAM-MD5");
    EXPECT_EQ(login.provider.clientId, "quillon-client");
    EXPECT_FALSE(LoadNotifyNewMail(store));
}

TEST_F(QLDocTest, ApplyCommandLineCopiesTheGivenOptionsCutToTheirFields) {
    NewDoc(server.port());
    const SettingsRecord before = doc->Settings();
    doc->ApplyCommandLine(QLCommandLineInfo{}); // nothing given
    EXPECT_EQ(std::memcmp(&before, &doc->Settings(), sizeof before), 0);
    EXPECT_EQ(doc->remainingPolls(), 0);

    QLCommandLineInfo info;
    info.optHost = std::string(70, 'h');
    info.optLogin = "";
    info.optPassword = std::string(50, 'p');
    info.optExtension = ".eml";
    info.optDirectory = std::string(300, 'd');
    info.optFreq = 0;
    info.optPolls = 3;
    doc->ApplyCommandLine(info);

    const SettingsRecord& s = doc->Settings();
    EXPECT_EQ(GetText(s.host), std::string(60, 'h'));
    EXPECT_EQ(GetText(s.userName), "");
    EXPECT_EQ(GetText(s.password), kPassword); // the stored one: the given one is the run's
    EXPECT_EQ(doc->runPassword(), std::string(40, 'p'));
    EXPECT_EQ(GetText(s.fileSuffix), ".eml");
    EXPECT_EQ(GetText(s.saveDirectory), std::string(260, 'd'));
    EXPECT_EQ(s.checkFrequency, 0);
    EXPECT_EQ(doc->remainingPolls(), 3);
}

} // namespace
} // namespace quillon::test
