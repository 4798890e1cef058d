// Whole checks through the document and the real socket against a POP3 server on loopback.
#include "tests/support/CaseName.h"
#include "tests/support/CheckFixture.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/TestAccount.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>

namespace quillon::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

using Lines = std::vector<std::string>;

std::size_t FilesIn(const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

class ConversationTest : public CheckFixture {
protected:
    void Serve(std::vector<MailboxMessage> messages) {
        server.ServeMailbox(Pop3Mailbox(std::move(messages), kPassword));
    }

    // What the status line shows of a check in which `begun` of `count` new messages began to
    // arrive.
    static Lines Statuses(const std::string& result, std::size_t begun = 0, std::size_t count = 0) {
        Lines texts = {"Connecting to 127.0.0.1", "Connected to 127.0.0.1"};
        for (std::size_t number = 1; number <= begun; ++number) {
            texts.push_back("Retrieving message " + std::to_string(number) + " of " +
                            std::to_string(count));
        }
        texts.push_back(result);
        return texts;
    }

    ScriptedPop3Server server;
};

// --- Checks that succeed: the commands, the report, the files and the store. ---

struct SuccessCase {
    const char* name;
    std::vector<MailboxMessage> messages;
    std::optional<std::string> storedBefore;
    bool removeAfterRetrieval;
    Lines commandsAfterLogin;
    const char* status;
    std::vector<std::size_t> saved;         // indexes into messages, in the order of the files
    std::optional<std::string> storedAfter; // the UIDL store the check leaves
    std::size_t leftOnServer;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SuccessCase& c, std::ostream* out) {
    *out << c.name;
}

const MailboxMessage kAlpha = Message("uid-alpha", "First");
// Lines beginning with "." travel dot-stuffed; a NUL byte travels as it is.
const MailboxMessage kBeta =
    Message("uid-beta", "Second",
            ".starts with a dot\r\n..two dots\r\n.\r\nnul:" + std::string(1, '\0') + ":end\r\n");

class SuccessfulCheck : public ConversationTest, public testing::WithParamInterface<SuccessCase> {};

TEST_P(SuccessfulCheck, SendsTheCommandsInOrderAndLeavesFilesAndStore) {
    const SuccessCase& c = GetParam();
    if (c.storedBefore) {
        StoreUidl(store, *c.storedBefore);
    }
    Serve(c.messages);
    NewDoc(server.port()).Settings().removeAfterRetrieval = c.removeAfterRetrieval ? 1 : 0;

    ASSERT_TRUE(RunCheck());

    EXPECT_THAT(server.commands(), ElementsAreArray(LoginThen(c.commandsAfterLogin)));
    EXPECT_THAT(server.Problems(), IsEmpty());
    EXPECT_THAT(shell.statusTexts,
                ElementsAreArray(Statuses(c.status, c.saved.size(), c.saved.size())));
    ASSERT_EQ(FilesIn(mailDir.path()), c.saved.size());
    for (std::size_t i = 0; i < c.saved.size(); ++i) {
        const std::string name = SavedName(static_cast<unsigned>(i + 1));
        EXPECT_EQ(ReadFileBytes(name), c.messages[c.saved[i]].content);
        EXPECT_EQ(std::filesystem::status(name).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    EXPECT_EQ(StoredUidl(store), c.storedAfter);
    EXPECT_EQ(server.mailbox().messages().size(), c.leftOnServer);
    const SettingsRecord stored = StoredSettings(store);
    EXPECT_EQ(stored.lastCheckTime, clock.Now());
    EXPECT_EQ(stored.nextFileNumber, 1 + c.saved.size());
}

const std::string kListing = "1 uid-alpha\r\n2 uid-beta\r\n.\r\n";

INSTANTIATE_TEST_SUITE_P(Mailboxes, SuccessfulCheck,
                         testing::Values(SuccessCase{"EmptyMailbox",
                                                     {},
                                                     "4 uid-gone\r\n.\r\n",
                                                     false,
                                                     {"QUIT"},
                                                     "No new messages",
                                                     {},
                                                     "",
                                                     0},
                                         SuccessCase{"AllIdsKnown",
                                                     {kAlpha, kBeta},
                                                     kListing,
                                                     false,
                                                     {"UIDL", "QUIT"},
                                                     "No new messages",
                                                     {},
                                                     kListing,
                                                     2},
                                         SuccessCase{"OneNew",
                                                     {kAlpha, kBeta},
                                                     "7 uid-alpha\r\n.\r\n",
                                                     false,
                                                     {"UIDL", "RETR 2", "QUIT"},
                                                     "Retrieved 1 new message",
                                                     {1},
                                                     kListing,
                                                     2},
                                         SuccessCase{"TwoNew",
                                                     {kAlpha, kBeta},
                                                     std::nullopt,
                                                     false,
                                                     {"UIDL", "CAPA", "RETR 1", "RETR 2", "QUIT"},
                                                     "Retrieved 2 new messages",
                                                     {0, 1},
                                                     kListing,
                                                     2},
                                         SuccessCase{"RemovalAfterRetrieval",
                                                     {kAlpha, kBeta},
                                                     std::nullopt,
                                                     true,
                                                     {"UIDL", "CAPA", "RETR 1", "RETR 2", "DELE 1",
                                                      "DELE 2", "QUIT"},
                                                     "Retrieved 2 new messages",
                                                     {0, 1},
                                                     kListing,
                                                     0}),
                         CaseName{});

// --- Progress: each message as it begins to arrive, then the result. The server sees the same
// commands whether it takes them one at a time or sent ahead. ---

class ProgressOfThree : public ConversationTest, public testing::WithParamInterface<bool> {};

TEST_P(ProgressOfThree, ShowsEachMessageThenTheResult) {
    const bool pipelining = GetParam();
    Pop3Mailbox mailbox({Message("m1", "One"), Message("m2", "Two"), Message("m3", "Three")},
                        kPassword);
    if (pipelining) {
        mailbox.OfferPipelining();
    }
    server.ServeMailbox(std::move(mailbox));
    NewDoc(server.port());

    ASSERT_TRUE(RunCheck());

    EXPECT_THAT(shell.statusTexts,
                ElementsAre("Connecting to 127.0.0.1", "Connected to 127.0.0.1",
                            "Retrieving message 1 of 3", "Retrieving message 2 of 3",
                            "Retrieving message 3 of 3", "Retrieved 3 new messages"));
    EXPECT_THAT(server.commands(), ElementsAreArray(LoginThen(
                                       {"UIDL", "CAPA", "RETR 1", "RETR 2", "RETR 3", "QUIT"})));
    EXPECT_EQ(server.commandsSentAhead() > 0, pipelining);
    EXPECT_THAT(server.Problems(), IsEmpty());
    EXPECT_EQ(FilesIn(mailDir.path()), 3u);
    EXPECT_EQ(ReadFileBytes(SavedName(3)), server.mailbox().messages()[2].content);
}

INSTANTIATE_TEST_SUITE_P(Links, ProgressOfThree, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& link) {
                             return link.param ? "Pipelined" : "OneAtATime";
                         });

// --- "-ERR" at each step: QUIT follows, the check fails, the store stays as it was. The messages
// received whole before the refusal are saved, and the journal keeps them known. ---

struct RefusalCase {
    const char* name;
    const char* refusedAt;
    bool removeAfterRetrieval;
    Lines commands;
    std::size_t saved;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedStep : public ConversationTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedStep, EndsTheCheckWithQuitAndKeepsTheStore) {
    const RefusalCase& c = GetParam();
    const std::string storedBefore = "4 uid-old\r\n.\r\n";
    StoreUidl(store, storedBefore);
    Serve({Message("m1", "One"), Message("m2", "Two"), Message("m3", "Three")});
    server.InjectFault(Fault::Err(c.refusedAt));
    NewDoc(server.port()).Settings().removeAfterRetrieval = c.removeAfterRetrieval ? 1 : 0;

    ASSERT_TRUE(RunCheck());

    EXPECT_THAT(server.commands(), ElementsAreArray(c.commands));
    EXPECT_THAT(server.Problems(), IsEmpty());
    // Each message saved was the one that had begun to arrive.
    EXPECT_THAT(shell.statusTexts,
                ElementsAreArray(Statuses("Failed to retrieve messages", c.saved, 3)));
    EXPECT_EQ(StoredUidl(store), storedBefore);
    EXPECT_EQ(FilesIn(mailDir.path()), c.saved);
    EXPECT_EQ(server.mailbox().messages().size(), 3u);
    EXPECT_EQ(StoredSettings(store).lastCheckTime, clock.Now());
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, RefusedStep,
    testing::Values(
        RefusalCase{"Greeting", "GREETING", false, {"QUIT"}, 0},
        RefusalCase{"User", "USER", false, {kUserLine, "QUIT"}, 0},
        RefusalCase{"Pass", "PASS", false, {kUserLine, kPassLine, "QUIT"}, 0},
        RefusalCase{"Stat", "STAT", false, LoginThen({"QUIT"}), 0},
        RefusalCase{"Uidl", "UIDL", false, LoginThen({"UIDL", "QUIT"}), 0},
        RefusalCase{"FirstRetr", "RETR", false, LoginThen({"UIDL", "CAPA", "RETR 1", "QUIT"}), 0},
        RefusalCase{"SecondRetr", "RETR 2", false,
                    LoginThen({"UIDL", "CAPA", "RETR 1", "RETR 2", "QUIT"}), 1},
        RefusalCase{"Dele", "DELE", true,
                    LoginThen({"UIDL", "CAPA", "RETR 1", "RETR 2", "RETR 3", "DELE 1", "QUIT"}),
                    3}),
    CaseName{});

// The message saved before the refusal is in the journal: the next check neither retrieves nor
// saves it again.
TEST_F(ConversationTest, MessagesSavedByARefusedCheckAreNotSavedAgainByTheNext) {
    Serve({Message("m1", "One"), Message("m2", "Two"), Message("m3", "Three")});
    server.InjectFault(Fault::Err("RETR 2"));
    NewDoc(server.port());
    ASSERT_TRUE(RunCheck());
    ASSERT_EQ(shell.LastStatus(), "Failed to retrieve messages");
    ASSERT_EQ(ReadFileBytes(SavedName(1)), server.mailbox().messages()[0].content);

    ASSERT_TRUE(RunCheck());

    EXPECT_EQ(shell.LastStatus(), "Retrieved 2 new messages");
    EXPECT_THAT(Lines(server.commands().end() - 5, server.commands().end()),
                ElementsAre("UIDL", "CAPA", "RETR 2", "RETR 3", "QUIT"));
    EXPECT_EQ(FilesIn(mailDir.path()), 3u);
    EXPECT_EQ(ReadFileBytes(SavedName(3)), server.mailbox().messages()[2].content);
    EXPECT_EQ(StoredUidl(store), "1 m1\r\n2 m2\r\n3 m3\r\n.\r\n");
    EXPECT_THAT(server.Problems(), IsEmpty());
}

// A check abandoned by its reply time-out leaves no listing or read position behind; the message
// it had received whole stays saved, once.
TEST_F(ConversationTest, ATimeoutInTheMiddleOfARetrievalDoesNotDisturbTheNextCheck) {
    Serve({Message("m1", "One"), Message("m2", "Two"), Message("m3", "Three")});
    server.InjectFault(Fault::Stall("RETR 2"));
    NewDoc(server.port());
    doc->StartCheck();
    ASSERT_TRUE(PumpUntil(
        [this] { return !server.commands().empty() && server.commands().back() == "RETR 2"; }));
    clock.Advance(doc->Settings().responseTimeout);
    doc->Tick();
    ASSERT_EQ(shell.LastStatus(), "Server didn't respond");
    EXPECT_EQ(StoredUidl(store), std::nullopt);

    EXPECT_EQ(FilesIn(mailDir.path()), 1u);

    ASSERT_TRUE(RunCheck());

    EXPECT_EQ(shell.LastStatus(), "Retrieved 2 new messages");
    EXPECT_THAT(Lines(server.commands().end() - 5, server.commands().end()),
                ElementsAre("UIDL", "CAPA", "RETR 2", "RETR 3", "QUIT"));
    EXPECT_EQ(FilesIn(mailDir.path()), 3u);
    EXPECT_EQ(StoredUidl(store), "1 m1\r\n2 m2\r\n3 m3\r\n.\r\n");
    EXPECT_THAT(server.Problems(), IsEmpty());
}

// --- The server closes the connection, or misbehaves at QUIT: the check ends once, at once. ---

struct EndingCase {
    const char* name;
    Fault fault;
    const char* status;
    bool storeReplaced;
    std::size_t begun; // of the one message, whether its body began to arrive
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EndingCase& c, std::ostream* out) {
    *out << c.name;
}

class ServerEnding : public ConversationTest, public testing::WithParamInterface<EndingCase> {};

TEST_P(ServerEnding, EndsTheCheckOnceWithNoLaterTimeout) {
    const EndingCase& c = GetParam();
    StoreUidl(store, "9 uid-old\r\n.\r\n");
    Serve({kAlpha});
    server.InjectFault(c.fault);
    NewDoc(server.port());

    ASSERT_TRUE(RunCheck());
    EXPECT_THAT(shell.statusTexts, ElementsAreArray(Statuses(c.status, c.begun, 1)));
    EXPECT_EQ(StoredUidl(store), c.storeReplaced ? "1 uid-alpha\r\n.\r\n" : "9 uid-old\r\n.\r\n");

    // Nothing is left to time out: the clock passing every time-out changes nothing.
    clock.Advance(doc->Settings().responseTimeout + doc->Settings().connectionTimeout + 1);
    doc->Tick();
    PumpQueued();
    EXPECT_THAT(shell.statusTexts, ElementsAreArray(Statuses(c.status, c.begun, 1)));
    EXPECT_EQ(doc->connectionState(), ConnectionState::Idle);
    EXPECT_THAT(server.Problems(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ServerEnding,
    testing::Values(
        EndingCase{"CloseBeforeGreeting", Fault::Close("GREETING"), "Failed to retrieve messages",
                   false, 0},
        EndingCase{"CloseAfterUser", Fault::Close("USER"), "Failed to retrieve messages", false, 0},
        EndingCase{"CloseMidRetrieval", Fault::CloseAfterBytes("RETR", 40),
                   "Failed to retrieve messages", false, 1},
        // Reported like an orderly close: the check ends at once, as failed.
        EndingCase{"ResetInsteadOfAMessage", Fault::Reset("RETR"), "Failed to retrieve messages",
                   false, 0},
        EndingCase{"CloseInsteadOfQuitReply", Fault::Close("QUIT"), "Retrieved 1 new message", true,
                   1},
        EndingCase{"ErrToQuit", Fault::Err("QUIT"), "Retrieved 1 new message", true, 1}),
    CaseName{});

// --- Replies cut into pieces by the real socket: nothing is acted on before it is complete. ---

struct SplitCase {
    const char* name;
    const char* at;
    std::vector<std::size_t> cuts;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SplitCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string kRetrReply = "+OK " + std::to_string(kBeta.content.size()) + " octets\r\n" +
                               Pop3Mailbox::Stuffed(kBeta.content);

class SplitReply : public ConversationTest, public testing::WithParamInterface<SplitCase> {};

TEST_P(SplitReply, IsTakenWhenItsLastPieceArrives) {
    Serve({kBeta});
    server.InjectFault(Fault::Split(GetParam().at, GetParam().cuts));
    NewDoc(server.port());

    ASSERT_TRUE(RunCheck());

    // The server notes any command that arrived before its reply was complete.
    EXPECT_THAT(server.Problems(), IsEmpty());
    EXPECT_THAT(server.commands(), ElementsAreArray(LoginThen({"UIDL", "RETR 1", "QUIT"})));
    EXPECT_EQ(shell.LastStatus(), "Retrieved 1 new message");
    EXPECT_EQ(ReadFileBytes(SavedName(1)), kBeta.content);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, SplitReply,
    testing::Values(SplitCase{"GreetingMidLine", "GREETING", {9}},
                    SplitCase{
                        "GreetingBetweenCrAndLf", "GREETING", {Pop3Mailbox::kGreeting.size() - 1}},
                    SplitCase{"StatReplyMidLine", "STAT", {5}},
                    // Cuts in the status line, in the entry, and right before the terminating line.
                    SplitCase{"ListingInFourPieces", "UIDL", {3, 33, 43}},
                    SplitCase{"RetrStatusLineMidLine", "RETR", {6}},
                    SplitCase{"MessageInsideItsTerminator", "RETR", {kRetrReply.size() - 3}},
                    SplitCase{"MessageBeforeTheFinalLf", "RETR", {kRetrReply.size() - 1}}),
    CaseName{});

// --- What only the real cycle shows. ---

TEST_F(ConversationTest, DataQueuedWhenTheConnectionClosesReachesNobody) {
    Serve({kAlpha});
    server.InjectFault(Fault::Append("QUIT", "+OK stray\r\n-ERR stray\r\n"));
    NewDoc(server.port());
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(shell.LastStatus(), "Retrieved 1 new message");

    server.mailbox().Add(Message("uid-later", "Later"));
    ASSERT_TRUE(RunCheck());

    // The stray replies did not answer any command of the next check.
    EXPECT_EQ(shell.LastStatus(), "Retrieved 1 new message");
    EXPECT_THAT(Lines(server.commands().end() - 3, server.commands().end()),
                ElementsAre("UIDL", "RETR 2", "QUIT"));
    EXPECT_EQ(server.connectionsAccepted(), 2);
    EXPECT_THAT(server.Problems(), IsEmpty());
}

TEST_F(ConversationTest, MessagesThatCannotBeSavedAreNeitherDeletedNorRemembered) {
    Serve({kAlpha, kBeta});
    NewDoc(server.port());
    const std::string missing = mailDir.File("no-such-folder") + "/";
    SetText(doc->Settings().saveDirectory, missing);
    doc->Settings().removeAfterRetrieval = 1;

    ASSERT_TRUE(RunCheck());

    EXPECT_THAT(server.commands(),
                ElementsAreArray(LoginThen({"UIDL", "CAPA", "RETR 1", "RETR 2", "QUIT"})));
    EXPECT_EQ(shell.LastStatus(), "Failed to retrieve messages");
    EXPECT_EQ(server.mailbox().messages().size(), 2u);
    EXPECT_EQ(StoredUidl(store), ".\r\n");

    // Once the folder exists, the next check saves both and only then deletes them. A message
    // that was not saved used up no number.
    std::filesystem::create_directory(missing);
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(shell.LastStatus(), "Retrieved 2 new messages");
    EXPECT_THAT(Lines(server.commands().end() - 5, server.commands().end()),
                ElementsAre("RETR 1", "RETR 2", "DELE 1", "DELE 2", "QUIT"));
    EXPECT_TRUE(server.mailbox().messages().empty());
    EXPECT_EQ(ReadFileBytes(missing + "QL000001.txt"), kAlpha.content);
    EXPECT_EQ(ReadFileBytes(missing + "QL000002.txt"), kBeta.content);
}

TEST_F(ConversationTest, ScriptedConversationWithEveryReplyInOneWrite) {
    // The RETR status line and the whole message come in one write, and so does the QUIT reply
    // with the close right behind it.
    const std::string message = "Subject: one\r\n\r\nbody\r\n";
    server.Send("+OK hello\r\n")
        .Expect(kUserLine)
        .Send("+OK\r\n")
        .Expect(kPassLine)
        .Send("+OK\r\n")
        .Expect("STAT")
        .Send("+OK 1 24\r\n")
        .Expect("UIDL")
        .Send("+OK\r\n1 only\r\n.\r\n")
        .Expect("RETR 1")
        .Send("+OK 24 octets\r\n" + message + ".\r\n")
        .Expect("QUIT")
        .Send("+OK bye\r\n")
        .CloseConnection();
    NewDoc(server.port());

    ASSERT_TRUE(RunCheck());

    EXPECT_THAT(server.Problems(), IsEmpty());
    EXPECT_EQ(shell.LastStatus(), "Retrieved 1 new message");
    EXPECT_EQ(ReadFileBytes(SavedName(1)), message);
    EXPECT_EQ(StoredUidl(store), "1 only\r\n.\r\n");
}

} // namespace
} // namespace quillon::test
