// What whole checks against the scripted server leave known in the store: only the entries the
// listing was read as, less the messages that could not be saved, and the messages a refused
// QUIT left on the server.
#include "tests/support/CaseName.h"
#include "tests/support/CheckFixture.h"
#include "tests/support/FilterRules.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/TestAccount.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace quillon::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAreArray;
using testing::IsEmpty;

using Lines = std::vector<std::string>;

// Messages with this subject cannot be saved: a filter copies them into a missing folder.
constexpr const char* kUnsavable = "Unsavable";

class StoreAfterCheck : public CheckFixture {
protected:
    // A document checking the server; messages whose subject is kUnsavable cannot be saved.
    void Start(std::vector<MailboxMessage> messages) {
        server.ServeMailbox(Pop3Mailbox(std::move(messages), kPassword));
        NewDoc(server.port());
        AddFilter(doc->Settings(), "Subject", kUnsavable, FilterAction::CopyToDirectory,
                  mailDir.File("missing") + "/");
    }

    // The commands of the last check from UIDL on.
    Lines CommandsFromUidl() const {
        const Lines& all = server.commands();
        const auto uidl = std::find(all.rbegin(), all.rend(), "UIDL");
        return uidl == all.rend() ? Lines() : Lines(uidl.base() - 1, all.end());
    }

    ScriptedPop3Server server;
};

struct ListingCase {
    const char* name;
    std::vector<MailboxMessage> messages;
    std::optional<std::string> listing; // the UIDL reply instead of the mailbox's own
    std::optional<std::string> storedBefore;
    Lines commands; // from UIDL on
    const char* status;
    std::string storedAfter;
};

void PrintTo(const ListingCase& c, std::ostream* out) {
    *out << c.name;
}

class ListingReadAs : public StoreAfterCheck, public testing::WithParamInterface<ListingCase> {};

TEST_P(ListingReadAs, StoresOnlyTheEntriesReadAsMessages) {
    const ListingCase& c = GetParam();
    if (c.storedBefore) {
        StoreUidl(store, *c.storedBefore);
    }
    Start(c.messages);
    if (c.listing) {
        server.InjectFault(Fault::Replace("UIDL", *c.listing));
    }

    ASSERT_TRUE(RunCheck());

    EXPECT_THAT(CommandsFromUidl(), ElementsAreArray(c.commands));
    EXPECT_EQ(shell.LastStatus(), c.status);
    EXPECT_EQ(StoredUidl(store), c.storedAfter);
    EXPECT_THAT(server.Problems(), IsEmpty());
}

const MailboxMessage kA = Message("a", "One");
const MailboxMessage kC = Message("c", "Three");

INSTANTIATE_TEST_SUITE_P(
    Listings, ListingReadAs,
    testing::Values(
        // The unsaved entry is the one that ends the list: what stands behind it was never read.
        ListingCase{"SpaceAfterTheUnsavedId",
                    {kA, Message("b ", kUnsavable), kC},
                    std::nullopt,
                    std::nullopt,
                    {"UIDL", "CAPA", "RETR 1", "RETR 2", "QUIT"},
                    "Failed to retrieve messages",
                    "1 a\r\n.\r\n"},
        ListingCase{"NulAfterTheUnsavedId",
                    {kA, Message("b\0"s, kUnsavable), kC},
                    std::nullopt,
                    std::nullopt,
                    {"UIDL", "CAPA", "RETR 1", "RETR 2", "QUIT"},
                    "Failed to retrieve messages",
                    "1 a\r\n.\r\n"},
        ListingCase{"EntryNumberedMinusOne",
                    {kA, Message("b", "Two"), kC},
                    "+OK\r\n1 a\r\n-1 b\r\n3 c\r\n.\r\n",
                    std::nullopt,
                    {"UIDL", "RETR 1", "QUIT"},
                    "Retrieved 1 new message",
                    "1 a\r\n.\r\n"},
        // Cut at 0x80, both ids would read "id" and the second would be skipped as known.
        ListingCase{"IdsThatDifferFrom0x80On",
                    {Message("id\x80", "Old"), Message("id\x81", "New")},
                    std::nullopt,
                    "1 id\x80\r\n.\r\n",
                    {"UIDL", "RETR 2", "QUIT"},
                    "Retrieved 1 new message",
                    "1 id\x80\r\n2 id\x81\r\n.\r\n"},
        ListingCase{"EmptyMailboxEmptiesTheStore",
                    {},
                    std::nullopt,
                    "1 a\r\n.\r\n",
                    {},
                    "No new messages",
                    ""}),
    CaseName{});

TEST_F(StoreAfterCheck, AnEntryBehindTheEndOfTheListIsRetrievedOnceTheListReachesIt) {
    Start({kA, Message("b ", kUnsavable), kC});
    ASSERT_TRUE(RunCheck());
    ASSERT_EQ(StoredUidl(store), "1 a\r\n.\r\n");

    server.mailbox().Remove("b ");
    ASSERT_TRUE(RunCheck());

    EXPECT_THAT(CommandsFromUidl(), ElementsAreArray(Lines{"UIDL", "RETR 2", "QUIT"}));
    EXPECT_EQ(shell.LastStatus(), "Retrieved 1 new message");
    EXPECT_EQ(ReadFileBytes(SavedName(2)), kC.content); // the unsaved message used no number
    EXPECT_EQ(StoredUidl(store), "1 a\r\n2 c\r\n.\r\n");
}

TEST_F(StoreAfterCheck, ARefusedQuitKeepsTheMessagesKnownButSaysTheyWereNotRemoved) {
    Start({kA});
    doc->Settings().removeAfterRetrieval = 1;
    server.InjectFault(Fault::Err("QUIT"));

    ASSERT_TRUE(RunCheck());

    EXPECT_EQ(shell.LastStatus(), "Retrieved 1 new message, but the server refused to remove them");
    EXPECT_EQ(server.mailbox().messages().size(), 1u); // the deletion was not carried out
    EXPECT_EQ(StoredUidl(store), "1 a\r\n.\r\n");

    // The message is known: the next check neither retrieves nor saves it again, and asks once
    // more for its deletion. Refused again, that is said as it was the first time.
    server.InjectFault(Fault::Err("QUIT"));
    ASSERT_TRUE(RunCheck());
    EXPECT_THAT(CommandsFromUidl(), ElementsAreArray(Lines{"UIDL", "DELE 1", "QUIT"}));
    EXPECT_EQ(shell.LastStatus(),
              "No new messages, but the server refused to remove those retrieved before");
    EXPECT_EQ(shell.reports.back().outcome, CheckOutcome::ProtocolBroken);
    EXPECT_EQ(server.mailbox().messages().size(), 1u);

    // The server carries it out this time.
    ASSERT_TRUE(RunCheck());
    EXPECT_THAT(CommandsFromUidl(), ElementsAreArray(Lines{"UIDL", "DELE 1", "QUIT"}));
    EXPECT_EQ(shell.LastStatus(), "No new messages");
    EXPECT_TRUE(server.mailbox().messages().empty());
    EXPECT_EQ(doc->Settings().nextFileNumber, 2u);
    EXPECT_TRUE(StoredJournal(store).empty());
    EXPECT_THAT(server.Problems(), IsEmpty());
}

} // namespace
} // namespace quillon::test
