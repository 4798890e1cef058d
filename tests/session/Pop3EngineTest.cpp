#include "session/Pop3Engine.h"

#include "platform/PartialFile.h"
#include "platform/RegistryStore.h"
#include "session/RetrievalJournal.h"
#include "tests/session/FakeSession.h"
#include "tests/session/PartialNamesOnly.h"
#include "tests/support/CaseName.h"
#include "tests/support/FilterRules.h"
#include "tests/support/SameBytes.h"
#include "tests/support/SavedFileName.h"
#include "tests/support/StoreContents.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempStore.h"
#include "tests/support/ValueWriteLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace quillon::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const MailboxMessage kOne = {"id-1", "Subject: one\r\n\r\nfirst\r\n"};
const MailboxMessage kTwo = {"id-2", "Subject: two\r\n\r\n.leading dot\r\n..two\r\n"};
const MailboxMessage kThree = {"id-3", "Subject: three\r\n\r\nthird\r\n"};
const std::string kListing = "1 id-1\r\n2 id-2\r\n3 id-3\r\n.\r\n";

class EngineTest : public testing::Test {
protected:
    EngineTest() {
        fs::create_directories(inbox);
        SetText(session.settings.saveDirectory, inbox + "/");
        session.Serve({kOne, kTwo, kThree});
    }

    // The engine is made once the store holds what the test put there.
    Pop3Engine& Engine() {
        if (!engine) {
            engine = std::make_unique<Pop3Engine>(session, store);
        }
        return *engine;
    }

    std::string Saved(int number) {
        return ReadFileBytes(inbox + "/" + SavedFileName(static_cast<uint32_t>(number)));
    }

    TempStore store;
    TempDir dir;
    std::string inbox = dir.File("in");
    FakeSession session;
    std::unique_ptr<Pop3Engine> engine;
};

TEST_F(EngineTest, EmptyMailboxSeesLoginStatAndQuitOnly) {
    ASSERT_TRUE(SaveUidlStore(store, "4 gone\r\n.\r\n"));
    session.Serve({});
    session.Check(Engine());
    EXPECT_EQ(session.commands, LoginThen({"QUIT"}));
    EXPECT_EQ(session.endChecks, (std::vector<EndCheckCall>{{true, 0}}));
    EXPECT_EQ(session.closeCount, 1);
    EXPECT_EQ(Engine().retrievalState(), RetrievalState::Finished);
    EXPECT_EQ(StoredUidl(store), ""); // no listing: the mailbox is empty, and so is the store
}

// A first run retrieves everything in listing order and then stores the listing byte for byte.
TEST_F(EngineTest, FirstRunRetrievesAllAndStoresTheListing) {
    session.Check(Engine());
    EXPECT_EQ(session.commands, LoginThen({"UIDL", "CAPA", "RETR 1", "RETR 2", "RETR 3", "QUIT"}));
    EXPECT_EQ(session.endChecks, (std::vector<EndCheckCall>{{true, 3}}));
    EXPECT_EQ(Saved(1), kOne.content);
    EXPECT_EQ(Saved(2), kTwo.content); // stuffing undone
    EXPECT_EQ(Saved(3), kThree.content);
    EXPECT_EQ(Engine().storedList(), kListing);
    EXPECT_EQ(StoredUidl(store), kListing);
    EXPECT_EQ(session.settings.nextFileNumber, 4u);

    // Everything is known now: the next check lists and quits.
    session.commands.clear();
    session.Check(Engine());
    EXPECT_EQ(session.commands, LoginThen({"UIDL", "QUIT"}));
    EXPECT_EQ(session.endChecks.back(), (EndCheckCall{true, 0}));
}

// A check that finds nothing new leaves the stored ids as they are, without writing them again;
// one that finds a new message writes them.
TEST_F(EngineTest, StoredIdsAreWrittenOnlyWhenTheyChange) {
    session.Check(Engine());
    const ValueWriteLog writes(store.registryPath());
    session.Check(Engine());
    EXPECT_EQ(session.endChecks.back(), (EndCheckCall{true, 0}));
    EXPECT_EQ(writes.Count(std::string(kUidlValueName)), 0);

    session.mailbox.Add({"id-4", "Subject: four\r\n\r\n"});
    session.Check(Engine());
    EXPECT_EQ(session.endChecks.back(), (EndCheckCall{true, 1}));
    EXPECT_EQ(writes.Count(std::string(kUidlValueName)), 1);
    EXPECT_EQ(StoredUidl(store), kListing.substr(0, kListing.size() - 3) + "4 id-4\r\n.\r\n");
}

// The saving folder is read for stray partial files only while the store is marked: a store from
// before the mark, or after a check that may have left one (here: a close in mid-message).
TEST_F(EngineTest, StrayPartialFilesAreLookedForOnlyWhileTheStoreIsMarked) {
    const PartialNamesOnly partialNames; // a check that makes files without a name leaves none
    const auto plantStray = [this](const char* hex) {
        std::string path = inbox + "/" + std::string(kPartialFilePrefix) + hex;
        EXPECT_TRUE(WriteFileBytes(path, "half a message"));
        return path;
    };
    const std::string first = plantStray("0123456789abcdef");
    session.Check(Engine()); // a store without the mark: the folder is read
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(OpenProgramKey(store).QueryDword(kPartialsValueName), 0u);

    const std::string second = plantStray("fedcba9876543210");
    session.mailbox.Add({"id-4", "Subject: four\r\n\r\nall of it\r\n"});
    session.replies["RETR 4"] = "+OK\r\nSubject: four\r\n\r\nhalf";
    session.Check(Engine()); // not marked: the folder is not read, and the check marks it
    EXPECT_TRUE(fs::exists(second));
    Engine().OnServerClosed();
    EXPECT_EQ(OpenProgramKey(store).QueryDword(kPartialsValueName), 1u);

    session.replies.clear();
    session.Check(Engine());
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(session.endChecks.back(), (EndCheckCall{true, 1}));
    EXPECT_EQ(Saved(4), "Subject: four\r\n\r\nall of it\r\n");
    EXPECT_EQ(OpenProgramKey(store).QueryDword(kPartialsValueName), 0u);
}

// A message is deleted once it is committed: the DELEs of a group follow its last message.
TEST_F(EngineTest, RemovalDeletesEachMessageOnceItIsCommitted) {
    session.settings.removeAfterRetrieval = 1;
    session.Serve({kOne, kTwo});
    session.Check(Engine());
    EXPECT_EQ(session.commands,
              LoginThen({"UIDL", "CAPA", "RETR 1", "RETR 2", "DELE 1", "DELE 2", "QUIT"}));
    EXPECT_EQ(session.endChecks, (std::vector<EndCheckCall>{{true, 2}}));
    EXPECT_TRUE(session.mailbox.messages().empty());
}

TEST_F(EngineTest, DeleteFilterDeletesOnlyTheMessagesItMatches) {
    AddFilter(session.settings, "Subject", "two", FilterAction::DeleteFromMailbox);
    session.Check(Engine());
    EXPECT_EQ(session.commands,
              LoginThen({"UIDL", "CAPA", "RETR 1", "RETR 2", "RETR 3", "DELE 2", "QUIT"}));
    EXPECT_EQ(session.endChecks, (std::vector<EndCheckCall>{{true, 3}}));
}

// With STLS the login waits for TLS: nothing that arrives before it is set up moves the engine,
// and nothing read in the clear behind the reply to STLS is read as a reply afterwards.
TEST_F(EngineTest, StlsHoldsTheLoginUntilTlsIsSetUp) {
    session.stls = true;
    session.replies["STLS"] = "+OK begin\r\n+OK slipped in\r\n";
    session.Check(Engine());
    EXPECT_EQ(session.commands, Lines{"STLS"});
    EXPECT_EQ(session.tlsStarts, 1);
    ASSERT_EQ(Engine().loginState(), LoginState::AwaitTls);
    session.Arrive("+OK early\r\n");
    session.Run(Engine());
    EXPECT_EQ(session.commands, Lines{"STLS"});

    Engine().OnTlsEstablished();
    session.Run(Engine());
    Lines expected = {"STLS"};
    for (const std::string& line :
         LoginThen({"UIDL", "CAPA", "RETR 1", "RETR 2", "RETR 3", "QUIT"})) {
        expected.push_back(line);
    }
    EXPECT_EQ(session.commands, expected);
    EXPECT_EQ(session.endChecks, (std::vector<EndCheckCall>{{true, 3}}));
    Engine().OnTlsEstablished(); // a late notification sends nothing
    EXPECT_EQ(session.commands.size(), expected.size());
}

// A refusal ends the attempt before the login, without QUIT and without EndCheck.
TEST_F(EngineTest, StlsRefusedEndsTheAttemptWithNothingMoreSent) {
    session.stls = true;
    session.replies["STLS"] = "-ERR TLS support isn't enabled.\r\n";
    session.Check(Engine());
    EXPECT_EQ(session.commands, Lines{"STLS"});
    EXPECT_EQ(session.securityFailures,
              Lines{"the server refused STLS: -ERR TLS support isn't enabled."});
    EXPECT_EQ(session.tlsStarts, 0);
    EXPECT_TRUE(session.endChecks.empty());
    EXPECT_EQ(Engine().retrievalState(), RetrievalState::Finished);
}

// One filter asks for the deletion, the next cannot copy the message into its missing folder: the
// message was not saved, so it stays on the server and out of the store.
TEST_F(EngineTest, AMessageAFilterCouldNotCopyIsNotDeletedByAnother) {
    const std::pair<FilterAction, std::string> actions[] = {
        {FilterAction::DeleteFromMailbox, ""},
        {FilterAction::CopyToDirectory, dir.File("missing") + "/"}};
    for (const auto& [action, target] : actions) {
        AddFilter(session.settings, "Subject", "two", action, target);
    }
    session.Check(Engine());
    EXPECT_EQ(session.commands, LoginThen({"UIDL", "CAPA", "RETR 1", "RETR 2", "RETR 3", "QUIT"}));
    EXPECT_EQ(session.endChecks, (std::vector<EndCheckCall>{{false, 3}}));
    EXPECT_EQ(StoredUidl(store), "1 id-1\r\n3 id-3\r\n.\r\n");
    EXPECT_EQ(session.mailbox.messages().size(), 3u);
}

struct RefusalCase {
    const char* name;
    std::string refused; // the command line answered "-ERR", "" for the greeting
    int removeAfterRetrieval;
    Lines commands;
    int32_t retrieved;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusalCases : public EngineTest, public testing::WithParamInterface<RefusalCase> {};

// Whatever step the server refuses: QUIT, a failed check, the store as it was.
TEST_P(RefusalCases, QuitsAndLeavesTheStoreAsItWas) {
    const RefusalCase& c = GetParam();
    ASSERT_TRUE(SaveUidlStore(store, "9 id-3\r\n.\r\n"));
    if (c.refused.empty()) {
        session.greeting = "-ERR go away\r\n";
    } else {
        session.replies[c.refused] = "-ERR no\r\n";
    }
    session.settings.removeAfterRetrieval = c.removeAfterRetrieval;
    session.Check(Engine());
    EXPECT_EQ(session.commands, c.commands);
    EXPECT_EQ(session.endChecks, (std::vector<EndCheckCall>{{false, c.retrieved}}));
    EXPECT_EQ(session.closeCount, 1);
    EXPECT_EQ(StoredUidl(store), "9 id-3\r\n.\r\n");
    EXPECT_EQ(Engine().storedList(), "9 id-3\r\n.\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Engine, RefusalCases,
    testing::Values(RefusalCase{"Greeting", "", 0, {"QUIT"}, 0},
                    RefusalCase{"User", kUserLine, 0, {kUserLine, "QUIT"}, 0},
                    RefusalCase{"Pass", kPassLine, 0, {kUserLine, kPassLine, "QUIT"}, 0},
                    RefusalCase{"Stat", "STAT", 0, LoginThen({"QUIT"}), 0},
                    RefusalCase{"Uidl", "UIDL", 0, LoginThen({"UIDL", "QUIT"}), 0},
                    RefusalCase{"SecondRetr", "RETR 2", 0,
                                LoginThen({"UIDL", "CAPA", "RETR 1", "RETR 2", "QUIT"}), 1},
                    RefusalCase{"Dele", "DELE 1", 1,
                                LoginThen({"UIDL", "CAPA", "RETR 1", "RETR 2", "DELE 1", "QUIT"}),
                                2}),
    CaseName{});

// The messages were received either way, so they stay known; only after DELE does the refusal
// matter: the server did not remove them.
TEST_F(EngineTest, QuitRefusedStillEndsWithTheVerdictQuitWasSentWith) {
    for (const int remove : {0, 1}) {
        SCOPED_TRACE(remove);
        TempStore fresh;
        session.Serve({kOne, kTwo, kThree});
        session.removalRefusals.clear();
        session.settings.removeAfterRetrieval = remove;
        session.replies["QUIT"] = "-ERR cannot update\r\n";
        Pop3Engine freshEngine(session, fresh);
        session.Check(freshEngine);
        EXPECT_EQ(session.endChecks.back(), (EndCheckCall{true, 3}));
        EXPECT_EQ(StoredUidl(fresh), kListing);
        EXPECT_EQ(session.removalRefusals,
                  remove ? Lines{"the server refused QUIT: -ERR cannot update"} : Lines{});
    }
}

// The server closing the connection ends the check at once, once, as failed; the message that
// arrived whole before it stays saved and known.
TEST_F(EngineTest, ServerCloseMidRetrievalEndsTheCheckOnce) {
    ASSERT_TRUE(SaveUidlStore(store, "5 old\r\n.\r\n"));
    session.replies["RETR 2"] = "+OK\r\nSubject: two\r\n\r\nhalf of it";
    session.Check(Engine());
    ASSERT_EQ(Engine().retrievalState(), RetrievalState::AwaitMessage);
    ASSERT_TRUE(session.endChecks.empty());

    Engine().OnServerClosed();
    EXPECT_EQ(session.closeCount, 1);
    EXPECT_EQ(session.endChecks, (std::vector<EndCheckCall>{{false, 1}}));
    EXPECT_EQ(Engine().retrievalState(), RetrievalState::Finished);

    // Late notifications change nothing.
    Engine().OnServerClosed();
    session.Arrive(" and the rest\r\n.\r\n");
    session.Run(Engine());
    EXPECT_EQ(session.closeCount, 1);
    EXPECT_EQ(session.endChecks.size(), 1u);
    EXPECT_EQ(session.commands.back(), "RETR 2");
    EXPECT_EQ(StoredUidl(store), "5 old\r\n.\r\n");

    EXPECT_EQ(Saved(1), kOne.content);
    EXPECT_EQ(Saved(2), "") << "nothing of the message that was cut off";
    EXPECT_TRUE(PartialFileNamesIn(inbox).empty());

    // The next check goes on where the last one was cut off.
    session.replies.clear();
    session.commands.clear();
    session.Check(Engine());
    EXPECT_EQ(session.commands, LoginThen({"UIDL", "CAPA", "RETR 2", "RETR 3", "QUIT"}));
    EXPECT_EQ(session.endChecks.back(), (EndCheckCall{true, 2}));
    EXPECT_EQ(Saved(2), kTwo.content);
}

TEST_F(EngineTest, ServerCloseAfterQuitKeepsTheQuitVerdict) {
    session.replies["QUIT"] = "";
    session.Check(Engine());
    ASSERT_EQ(Engine().retrievalState(), RetrievalState::AwaitQuitReply);
    Engine().OnServerClosed();
    EXPECT_EQ(session.endChecks, (std::vector<EndCheckCall>{{true, 3}}));
    EXPECT_EQ(session.closeCount, 1);
    EXPECT_EQ(StoredUidl(store), kListing);

    // After the reply to QUIT has ended a check, a close is only a late notification.
    session.replies.clear();
    session.Check(Engine());
    Engine().OnServerClosed();
    EXPECT_EQ(session.endChecks.size(), 2u);
    EXPECT_EQ(session.closeCount, 2);
}

// A close instead of the reply to QUIT may have come before the server removed anything: the
// check keeps its verdict, and the next one asks again for the deletions of messages still listed.
TEST_F(EngineTest, ServerCloseAfterQuitAsksAgainForTheDeletions) {
    session.settings.removeAfterRetrieval = 1;
    session.Serve({kOne, kTwo});
    session.replies["QUIT"] = "";
    session.Check(Engine());
    Engine().OnServerClosed();
    ASSERT_EQ(session.endChecks.back(), (EndCheckCall{true, 2}));
    EXPECT_EQ(StoredUidl(store), "1 id-1\r\n2 id-2\r\n.\r\n");

    session.replies.clear();
    session.commands.clear();
    session.Check(Engine());
    EXPECT_EQ(session.commands, LoginThen({"UIDL", "DELE 1", "DELE 2", "QUIT"}));
    EXPECT_TRUE(session.mailbox.messages().empty());
    EXPECT_TRUE(StoredJournal(store).empty());
    EXPECT_EQ(Saved(3), "");
}

struct ListCase {
    const char* name;
    std::string store;
    std::string listing;
    Lines retrieved;
    std::optional<std::string> storedAfter = std::nullopt; // when not the listing itself
};

void PrintTo(const ListCase& c, std::ostream* out) {
    *out << c.name;
}

class ListCases : public EngineTest, public testing::WithParamInterface<ListCase> {};

TEST_P(ListCases, RetrievesTheListedIdsThatAreNotStored) {
    const ListCase& c = GetParam();
    ASSERT_TRUE(SaveUidlStore(store, c.store));
    session.replies["UIDL"] = "+OK\r\n" + c.listing;
    session.Check(Engine());
    Lines expected = LoginThen({"UIDL"});
    if (c.retrieved.size() > 1) {
        expected.push_back("CAPA"); // something can be sent ahead only with two or more
    }
    expected.insert(expected.end(), c.retrieved.begin(), c.retrieved.end());
    expected.push_back("QUIT");
    EXPECT_EQ(session.commands, expected);
    EXPECT_EQ(session.endChecks,
              (std::vector<EndCheckCall>{{true, static_cast<int32_t>(c.retrieved.size())}}));
    EXPECT_EQ(StoredUidl(store), c.storedAfter.value_or(c.listing));
}

const std::string kLong(300, 'L');

INSTANTIATE_TEST_SUITE_P(
    Engine, ListCases,
    testing::Values(
        ListCase{"KnownIdWhateverItsNumber", "7 b\r\n.\r\n", "1 a\r\n2 b\r\n.\r\n", {"RETR 1"}},
        ListCase{"ListingOrderNotNumberOrder",
                 "",
                 "3 c\r\n1 a\r\n2 b\r\n.\r\n",
                 {"RETR 3", "RETR 1", "RETR 2"}},
        ListCase{"PrefixOrCaseDoNotMatch",
                 "1 ab\r\n2 A\r\n.\r\n",
                 "1 abc\r\n2 a\r\n.\r\n",
                 {"RETR 1", "RETR 2"}},
        ListCase{"DuplicateIdRetrievedTwice", "", "1 x\r\n2 x\r\n.\r\n", {"RETR 1", "RETR 2"}},
        // What stands behind the end of the list was never read: it does not become known.
        ListCase{"SpaceBeforeLineEndEndsTheList",
                 "",
                 "1 a \r\n2 b\r\n.\r\n",
                 {"RETR 1"},
                 "1 a\r\n.\r\n"},
        ListCase{"EmptyListing", "1 a\r\n.\r\n", ".\r\n", {}},
        ListCase{"LongIdsKeptWhole",
                 "1 " + kLong + "\r\n.\r\n",
                 "1 " + kLong + "\r\n2 " + kLong + "M\r\n3 " + kLong.substr(1) + "\r\n.\r\n",
                 {"RETR 2", "RETR 3"}}),
    CaseName{});

TEST_F(EngineTest, StatCountIsReadFromTheReplyLine) {
    const std::pair<std::string, bool> cases[] = {
        {"+OK 3 320\r\n", true},      {"+OK 0 0\r\n", false}, {"+OK\r\n", false},
        {"+OK -2 0\r\n", false},      {"+OKx 3\r\n", true},   {"+OK  \t 3\r\n", true},
        {"note\r\n+OK 3 9\r\n", true}};
    for (const auto& [reply, lists] : cases) {
        SCOPED_TRACE(reply);
        session.replies["STAT"] = reply;
        session.commands.clear();
        session.Check(Engine());
        ASSERT_GE(session.commands.size(), 4u);
        EXPECT_EQ(session.commands[3], lists ? "UIDL" : "QUIT");
    }
}

// A message that was not saved is not deleted and stays out of the store; the check goes on and
// reports the failure; once the folder exists the next check saves it.
TEST_F(EngineTest, UnsavedMessageIsKeptOnTheServerAndRetrievedAgain) {
    session.settings.removeAfterRetrieval = 1;
    AddFilter(session.settings, "Subject", "one", FilterAction::CopyToDirectory,
              dir.File("ones") + "/");
    session.Check(Engine());
    EXPECT_EQ(session.commands, LoginThen({"UIDL", "CAPA", "RETR 1", "RETR 2", "RETR 3", "DELE 2",
                                           "DELE 3", "QUIT"}));
    EXPECT_EQ(session.endChecks, (std::vector<EndCheckCall>{{false, 3}}));
    EXPECT_EQ(StoredUidl(store), "2 id-2\r\n3 id-3\r\n.\r\n");

    ASSERT_EQ(session.mailbox.messages().size(), 1u); // the saved ones were deleted
    fs::create_directories(dir.File("ones"));
    session.commands.clear();
    session.Check(Engine());
    EXPECT_EQ(session.commands, LoginThen({"UIDL", "RETR 1", "DELE 1", "QUIT"}));
    EXPECT_EQ(session.endChecks.back(), (EndCheckCall{true, 1}));
    EXPECT_EQ(ReadFileBytes(dir.File("ones/QL000003.txt")), kOne.content); // no number was lost
}

TEST_F(EngineTest, MissingSaveDirectoryDeletesNothingAndTheNextCheckSaves) {
    session.settings.removeAfterRetrieval = 1;
    SetText(session.settings.saveDirectory, dir.File("nowhere") + "/");
    session.Check(Engine());
    EXPECT_EQ(session.commands, LoginThen({"UIDL", "CAPA", "RETR 1", "RETR 2", "RETR 3", "QUIT"}));
    EXPECT_EQ(session.endChecks, (std::vector<EndCheckCall>{{false, 3}}));
    EXPECT_EQ(StoredUidl(store), ".\r\n");

    fs::create_directories(dir.File("nowhere"));
    session.commands.clear();
    session.Check(Engine());
    EXPECT_EQ(session.commands, LoginThen({"UIDL", "CAPA", "RETR 1", "RETR 2", "RETR 3", "DELE 1",
                                           "DELE 2", "DELE 3", "QUIT"}));
    EXPECT_EQ(session.endChecks.back(), (EndCheckCall{true, 3}));
    EXPECT_EQ(ReadFileBytes(dir.File("nowhere/QL000001.txt")), kOne.content);
    EXPECT_EQ(StoredUidl(store), kListing);
}

// The same conversation, with every reply split into two batches at each position in turn and
// with reads of one byte, gives the same commands, files and store.
TEST(EngineSplitTest, RepliesSplitAnywhereGiveTheSameCheck) {
    struct Outcome {
        Lines commands;
        std::vector<EndCheckCall> endChecks;
        std::string first, second, stored;
        std::size_t longestReply;
    };
    auto run = [](std::size_t splitAt, int largestRead) {
        TempStore store;
        TempDir dir;
        FakeSession session;
        SetText(session.settings.saveDirectory, dir.path() + "/");
        session.greeting = "banner +OK\r\n+OK hi\r\n";
        session.Serve({{"a", "S: 1\r\n\r\n.x\r\n"}, {"b", "\r\n"}});
        session.splitAt = splitAt;
        session.largestRead = largestRead;
        Pop3Engine engine(session, store);
        session.Check(engine);
        return Outcome{session.commands,
                       session.endChecks,
                       ReadFileBytes(dir.File("QL000001.txt")),
                       ReadFileBytes(dir.File("QL000002.txt")),
                       engine.storedList(),
                       session.longestReply};
    };
    const Outcome whole = run(0, 1 << 30);
    ASSERT_EQ(whole.endChecks, (std::vector<EndCheckCall>{{true, 2}}));
    EXPECT_EQ(whole.first, "S: 1\r\n\r\n.x\r\n");
    EXPECT_EQ(whole.second, "\r\n");
    EXPECT_EQ(whole.stored, "1 a\r\n2 b\r\n.\r\n");
    // Every cut inside every reply, up to one that splits none.
    for (std::size_t split = 1; split <= whole.longestReply; ++split) {
        for (int largestRead : {1, 1 << 30}) {
            SCOPED_TRACE(testing::Message() << "split " << split << " read " << largestRead);
            const Outcome split_ = run(split, largestRead);
            EXPECT_EQ(split_.commands, whole.commands);
            EXPECT_EQ(split_.endChecks, whole.endChecks);
            EXPECT_EQ(split_.first, whole.first);
            EXPECT_EQ(split_.second, whole.second);
            EXPECT_EQ(split_.stored, whole.stored);
        }
    }
}

// A large message arriving in many reads is saved whole (the reader's cost stays linear).
TEST_F(EngineTest, LargeMessageArrivesWhole) {
    std::string content = "Subject: big\r\n\r\n";
    while (content.size() < 20'000'000) {
        content += "..a line that the server stuffed, and some more text to fill it\r\n";
    }
    session.Serve({{"big", content}});
    session.largestRead = 1000;
    session.Check(Engine());
    EXPECT_EQ(session.endChecks, (std::vector<EndCheckCall>{{true, 1}}));
    EXPECT_TRUE(SameBytes(Saved(1), content));
}

// A check cut off after its messages were committed, before the server carried out their DELEs:
// the next check deletes them without retrieving them again, and each is saved once.
TEST_F(EngineTest, JournaledMessagesAreDeletedWithoutBeingRetrievedAgain) {
    session.settings.removeAfterRetrieval = 1;
    session.Serve({kOne, kTwo, kThree, {"id-1", "Subject: same id\r\n\r\n"}});
    ASSERT_TRUE(SaveUidlStore(store, "3 id-3\r\n.\r\n"));
    session.replies["DELE 1"] = ""; // the connection breaks before the reply
    session.Check(Engine());
    Engine().OnServerClosed();
    ASSERT_EQ(session.endChecks.back(), (EndCheckCall{false, 3}));
    ASSERT_EQ(session.commands,
              LoginThen({"UIDL", "CAPA", "RETR 1", "RETR 2", "RETR 4", "DELE 1"}));

    session.replies.clear();
    session.commands.clear();
    session.Check(Engine());
    // id-1 is listed twice: which of the two was saved is not known, so neither is deleted.
    EXPECT_EQ(session.commands, LoginThen({"UIDL", "DELE 2", "QUIT"}));
    EXPECT_EQ(session.endChecks.back(), (EndCheckCall{true, 0}));
    EXPECT_EQ(session.mailbox.messages().size(), 3u);
    EXPECT_EQ(Saved(1), kOne.content);
    EXPECT_EQ(Saved(2), kTwo.content);
    EXPECT_EQ(Saved(4), "");
    EXPECT_EQ(StoredUidl(store), "1 id-1\r\n2 id-2\r\n3 id-3\r\n4 id-1\r\n.\r\n");
    EXPECT_TRUE(StoredJournal(store).empty());
}

struct LongLineCase {
    const char* name;
    std::string command; // whose reply is replaced; "" for the greeting
    std::string reply;
    const char* cause; // none: the check goes on
};

void PrintTo(const LongLineCase& c, std::ostream* out) {
    *out << c.name;
}

class LongLineCases : public EngineTest, public testing::WithParamInterface<LongLineCase> {};

// A reply that grows past 64 KiB without ending fails the check at once, however it arrives;
// a line of exactly 64 KiB is still read.
TEST_P(LongLineCases, AReplyPast64KiBEndsTheCheck) {
    const LongLineCase& c = GetParam();
    if (c.command.empty()) {
        session.greeting = c.reply;
    } else {
        session.replies[c.command] = c.reply;
    }
    session.largestRead = 4096;
    session.Check(Engine());
    if (c.cause == nullptr) {
        EXPECT_EQ(session.endChecks, (std::vector<EndCheckCall>{{true, 3}}));
        return;
    }
    EXPECT_EQ(session.endChecks, (std::vector<EndCheckCall>{{false, 0}}));
    ASSERT_FALSE(session.failures.empty());
    EXPECT_EQ(session.failures.front().outcome, CheckOutcome::ProtocolBroken);
    EXPECT_EQ(session.failures.front().cause, c.cause);
    EXPECT_EQ(session.closeCount, 1);
    EXPECT_EQ(Engine().retrievalState(), RetrievalState::Finished);
}

const std::string k64KiB(std::size_t{64} * 1024, 'x');
constexpr const char* kLineCause = "the server sent a line longer than 64 KiB";

INSTANTIATE_TEST_SUITE_P(
    Engine, LongLineCases,
    testing::Values(LongLineCase{"GreetingWithoutLineEnd", "", "+OK " + k64KiB, kLineCause},
                    LongLineCase{"ManyLinesBeforeTheReply", "",
                                 [] {
                                     std::string lines;
                                     while (lines.size() <= k64KiB.size()) {
                                         lines += "a line of other text\r\n";
                                     }
                                     return lines + "+OK\r\n";
                                 }(),
                                 "the server sent a reply longer than 64 KiB"},
                    LongLineCase{"StatReply", "STAT", "+OK 3 " + k64KiB + "\r\n", kLineCause},
                    LongLineCase{"ListingLine", "UIDL",
                                 "+OK\r\n1 id-1\r\n2 " + k64KiB + "\r\n.\r\n", kLineCause},
                    LongLineCase{"ListingLineInOneRead", "UIDL",
                                 "+OK\r\n1 " + k64KiB + "x\r\n.\r\n", kLineCause},
                    LongLineCase{"LineOfExactly64KiB", "USER", "+OK" + k64KiB.substr(3) + "\r\n",
                                 nullptr}),
    CaseName{});

// An allocation that fails inside a step fails the check and leaves the program running; what
// arrived whole before it is kept.
TEST_F(EngineTest, MemoryRunningOutFailsTheCheck) {
    session.readsBeforeAllocationFails = 14; // two reads per reply: in the second message
    session.Check(Engine());
    EXPECT_EQ(session.endChecks, (std::vector<EndCheckCall>{{false, 1}}));
    ASSERT_FALSE(session.failures.empty());
    EXPECT_EQ(session.failures.front().outcome, CheckOutcome::ProtocolBroken);
    EXPECT_EQ(session.failures.front().cause, "there was not enough memory to go on");
    EXPECT_EQ(Engine().retrievalState(), RetrievalState::Finished);
    EXPECT_EQ(Saved(1), kOne.content);
    EXPECT_TRUE(PartialFileNamesIn(inbox).empty());
}

} // namespace
} // namespace quillon::test
