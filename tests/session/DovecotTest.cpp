// Whole checks against a real Dovecot POP3 server on loopback, started for each test.
#include "session/CommitGroup.h"
#include "tests/support/CheckFixture.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/SameBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace quillon::test {
namespace {

using testing::IsEmpty;

// Lines that begin with "." travel dot-stuffed and must come back as they were written.
std::string DottedMessage() {
    return "From: alice@example.org\r\nSubject: Dots\r\n\r\n.leading dot\r\n..two dots\r\n"
           ".\r\n. dot and space\r\nlast line\r\n";
}

// A message of several hundred kilobytes, with a dotted line every so often.
std::string LargeMessage() {
    std::string message = "From: alice@example.org\r\nSubject: Large\r\n\r\n";
    char line[96];
    for (int i = 0; i < 6000; ++i) {
        std::snprintf(line, sizeof line,
                      "%sline %05d of a long message, with some text to fill it.\r\n",
                      i % 97 == 0 ? "." : "", i);
        message += line;
    }
    return message;
}

// The saved files hold exactly these messages, in any order. Both sides are sorted and compared
// byte for byte, so that a mismatch in a large message is told in a few lines.
testing::AssertionResult SameMessages(std::vector<std::string> saved,
                                      std::vector<std::string> expected) {
    if (saved.size() != expected.size()) {
        return testing::AssertionFailure()
               << saved.size() << " files saved, " << expected.size() << " expected";
    }
    std::sort(saved.begin(), saved.end());
    std::sort(expected.begin(), expected.end());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (testing::AssertionResult same = SameBytes(saved[i], expected[i]); !same) {
            return testing::AssertionFailure()
                   << "saved message " << i << " in sorted order: " << same.message();
        }
    }
    return testing::AssertionSuccess();
}

class DovecotTest : public CheckFixture {
protected:
    void SetUp() override {
        const std::string problem = dovecot.Start();
        ASSERT_TRUE(problem.empty()) << problem;
    }

    void Deliver(const std::vector<std::string>& messages) {
        for (const std::string& message : messages) {
            ASSERT_TRUE(dovecot.Deliver(message));
        }
    }

    std::vector<std::string> SavedFiles() const {
        std::vector<std::string> contents;
        for (const auto& entry : std::filesystem::directory_iterator(mailDir.path())) {
            contents.push_back(ReadFileBytes(entry.path().string()));
        }
        return contents;
    }

    DovecotServer dovecot{kUser, kPassword};
};

TEST_F(DovecotTest, RetrievesEveryMessageOnceAndByteForByte) {
    const std::vector<std::string> first = {Message("", "Plain").content, DottedMessage(),
                                            LargeMessage()};
    ASSERT_GT(first.back().size(), 300'000u);
    Deliver(first);
    NewDoc(dovecot.port());

    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(shell.LastStatus(), "Retrieved 3 new messages");
    EXPECT_TRUE(SameMessages(SavedFiles(), first));

    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(shell.LastStatus(), "No new messages");
    EXPECT_EQ(SavedFiles().size(), 3u);

    const std::string later = Message("", "Later", "Arrived between checks.\r\n").content;
    Deliver({later});
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(shell.LastStatus(), "Retrieved 1 new message");
    EXPECT_EQ(ReadFileBytes(SavedName(4)), later);
    EXPECT_EQ(SavedFiles().size(), 4u);
    const std::string stored = StoredUidl(store).value_or("");
    EXPECT_EQ(std::count(stored.begin(), stored.end(), '\n'), 5) << stored; // 4 entries and "."
}

TEST_F(DovecotTest, WithRemovalOnTheMaildirIsEmptyAfterTheCheck) {
    const std::vector<std::string> messages = {DottedMessage(), LargeMessage()};
    Deliver(messages);
    NewDoc(dovecot.port()).Settings().removeAfterRetrieval = 1;

    ASSERT_TRUE(RunCheck());

    EXPECT_EQ(shell.LastStatus(), "Retrieved 2 new messages");
    EXPECT_TRUE(SameMessages(SavedFiles(), messages));
    EXPECT_THAT(dovecot.MessageFiles(), IsEmpty());
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(shell.LastStatus(), "No new messages");
}

// With the file work on its worker thread, groups end while later messages are arriving (small
// groups, a large message now and then) and their DELEs go out among the RETRs in flight: every
// message is saved once all the same, and the server keeps none.
TEST_F(DovecotTest, WithTheFileWorkerBesideTheConnectionEachMessageIsSavedOnce) {
    struct SmallGroups {
        SmallGroups() : replaced(CommitGroup::SetMessageLimit(2)) {}
        ~SmallGroups() { CommitGroup::SetMessageLimit(replaced); }
        std::size_t replaced;
    } smallGroups;
    std::vector<std::string> messages;
    messages.reserve(40);
    for (int i = 0; i < 40; ++i) {
        messages.push_back(i % 3 == 2 ? LargeMessage()
                                      : Message("", "Small " + std::to_string(i)).content);
    }
    Deliver(messages);
    QLDoc& document = NewDoc(dovecot.port());
    document.Settings().removeAfterRetrieval = 1;
    document.UseFileWorker();

    ASSERT_TRUE(RunCheck());

    EXPECT_EQ(shell.LastStatus(), "Retrieved 40 new messages");
    EXPECT_TRUE(SameMessages(SavedFiles(), messages));
    EXPECT_THAT(dovecot.MessageFiles(), IsEmpty());
    EXPECT_TRUE(StoredJournal(store).empty());
}

TEST_F(DovecotTest, AWrongPasswordFailsTheCheckAndLeavesTheMailbox) {
    Deliver({DottedMessage()});
    NewDoc(dovecot.port());
    SetText(doc->Settings().password, "not-the-password");

    ASSERT_TRUE(RunCheck());

    EXPECT_EQ(shell.LastStatus(), "Failed to retrieve messages");
    EXPECT_THAT(SavedFiles(), IsEmpty());
    EXPECT_EQ(dovecot.MessageFiles().size(), 1u);
    EXPECT_EQ(StoredUidl(store), std::nullopt);
}

} // namespace
} // namespace quillon::test
