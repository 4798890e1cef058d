// Commands sent ahead of their replies, to a server that names PIPELINING: how many are
// unanswered at a time, when deletions may go out, and what a refusal in the middle leaves.
#include "session/Pop3Engine.h"

#include "platform/PartialFile.h"
#include "session/CommitGroup.h"
#include "tests/session/FakeSession.h"
#include "tests/support/CaseName.h"
#include "tests/support/SavedFileName.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace quillon::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr int kCount = 2100; // more than a group and more than the window
static_assert(kCount > static_cast<int>(CommitGroup::kMessageLimit));

std::vector<MailboxMessage> Messages(int count) {
    std::vector<MailboxMessage> messages;
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        std::string content = "Subject: ";
        content.append(n).append("\r\n\r\n.dot line ").append(n).append("\r\nend\r\n");
        messages.push_back({"id-" + n, content});
    }
    return messages;
}

Lines Retrs(int first, int last) {
    Lines lines;
    for (int i = first; i <= last; ++i) {
        lines.push_back("RETR " + std::to_string(i));
    }
    return lines;
}

Lines Joined(Lines lines, const Lines& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

class PipeliningTest : public testing::Test {
protected:
    PipeliningTest() {
        fs::create_directories(inbox);
        SetText(session.settings.saveDirectory, inbox + "/");
        session.Serve(Messages(kCount));
        session.mailbox.OfferPipelining();
        // The RETRs sent whose message has not begun to arrive, when each RETR goes out.
        session.onCommand = [this](const std::string& line) {
            if (line.starts_with("RETR")) {
                ++m_retrsSent;
                const int waiting = m_retrsSent - static_cast<int>(session.progress.size());
                mostUnanswered = std::max(mostUnanswered, waiting);
            }
        };
    }

    Pop3Engine& Engine() {
        if (!engine) {
            engine = std::make_unique<Pop3Engine>(session, store);
        }
        return *engine;
    }

    std::string SavedName(int number) const {
        return inbox + "/" + SavedFileName(static_cast<uint32_t>(number));
    }

    void ExpectSaved(int firstFile, int firstMessage, int lastMessage) {
        const std::vector<MailboxMessage> all = Messages(kCount);
        for (int i = firstMessage; i <= lastMessage; ++i) {
            EXPECT_EQ(ReadFileBytes(SavedName(firstFile + i - firstMessage)), all[i - 1].content)
                << "message " << i;
        }
        EXPECT_FALSE(fs::exists(SavedName(firstFile + lastMessage - firstMessage + 1)));
        EXPECT_TRUE(PartialFileNamesIn(inbox).empty());
    }

    TempStore store;
    TempDir dir;
    std::string inbox = dir.File("in");
    FakeSession session;
    std::unique_ptr<Pop3Engine> engine;
    int mostUnanswered = 0;

private:
    int m_retrsSent = 0;
};

struct CapaCase {
    const char* name;
    const char* reply; // to CAPA; null: the mailbox's own, which names PIPELINING
    int mostUnanswered;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CapaCase& c, std::ostream* out) {
    *out << c.name;
}

class CapaCases : public PipeliningTest, public testing::WithParamInterface<CapaCase> {};

// Whatever the server answers to CAPA, the same commands reach it in the same order and every
// message is saved once; only how many of them wait for replies at a time differs.
TEST_P(CapaCases, SendAheadOnlyWhatTheServerOffers) {
    const CapaCase& c = GetParam();
    if (c.reply != nullptr) {
        session.replies["CAPA"] = c.reply;
    }
    session.Check(Engine());
    EXPECT_EQ(session.commands,
              Joined(LoginThen({"UIDL", "CAPA"}), Joined(Retrs(1, kCount), {"QUIT"})));
    EXPECT_EQ(session.endChecks, (std::vector<EndCheckCall>{{true, kCount}}));
    EXPECT_EQ(mostUnanswered, c.mostUnanswered);
    ASSERT_EQ(session.progress.size(), std::size_t{kCount});
    EXPECT_EQ(session.progress.back(), std::make_pair(kCount, kCount));
    ExpectSaved(1, 1, kCount);
}

// Small messages: as many commands ahead as may be.
constexpr int kWindow = static_cast<int>(Pop3Engine::kMostAhead);

INSTANTIATE_TEST_SUITE_P(Pipelining, CapaCases,
                         testing::Values(CapaCase{"Offered", nullptr, kWindow},
                                         CapaCase{"OfferedInOtherCaseWithAnArgument",
                                                  "+OK\r\nTOP\r\npipelining 5\r\n.\r\n", kWindow},
                                         CapaCase{"CapaUnknown", "-ERR unknown command\r\n", 1},
                                         CapaCase{"NotOffered", "+OK\r\nTOP\r\nUIDL\r\n.\r\n", 1},
                                         CapaCase{"OnlyATagThatBeginsAlike",
                                                  "+OK\r\nPIPELININGX\r\nX PIPELINING\r\n.\r\n",
                                                  1}),
                         CaseName{});

// A DELE goes out only for a message whose file has its final name: the first group's DELEs
// follow the commit of its last message, while later RETRs are still unanswered.
TEST_F(PipeliningTest, DeletionsFollowTheCommitOfTheirGroup) {
    session.settings.removeAfterRetrieval = 1;
    std::vector<int> missingWhenDeleted;
    std::size_t begunAtFirstDele = 0;
    const auto countRetrs = session.onCommand;
    session.onCommand = [&](const std::string& line) {
        countRetrs(line);
        if (!line.starts_with("DELE ")) {
            return;
        }
        const int number = std::stoi(line.substr(5));
        if (!fs::exists(SavedName(number))) {
            missingWhenDeleted.push_back(number);
        }
        if (number == 1) {
            begunAtFirstDele = session.progress.size();
        }
    };
    session.Check(Engine());
    EXPECT_TRUE(missingWhenDeleted.empty());
    EXPECT_EQ(begunAtFirstDele, CommitGroup::kMessageLimit);
    const auto firstDele = std::find(session.commands.begin(), session.commands.end(), "DELE 1");
    EXPECT_EQ(std::count(session.commands.begin(), firstDele, "RETR " + std::to_string(kCount)), 1);
    EXPECT_EQ(session.endChecks, (std::vector<EndCheckCall>{{true, kCount}}));
    EXPECT_TRUE(session.mailbox.messages().empty());
    ExpectSaved(1, 1, kCount);
}

struct PipelinedRefusal {
    const char* name;
    const char* refused; // the command answered with "-ERR"
    bool remove;
    bool together; // the replies to the commands sent ahead arrive in one read
    Lines first;   // after the login
    int firstRetrieved;
    Lines second; // of the next check, after the login
};

void PrintTo(const PipelinedRefusal& c, std::ostream* out) {
    *out << c.name;
}

class PipelinedRefusals : public PipeliningTest,
                          public testing::WithParamInterface<PipelinedRefusal> {};

// "-ERR" in the middle: QUIT follows at once, the replies still on their way end the
// conversation, and the next check retrieves or deletes only what is left; each message is saved
// once, and none is taken for another however the replies were cut into reads.
TEST_P(PipelinedRefusals, SaveEachMessageOnce) {
    const PipelinedRefusal& c = GetParam();
    session.Serve(Messages(5));
    session.mailbox.OfferPipelining();
    session.settings.removeAfterRetrieval = c.remove ? 1 : 0;
    session.together = c.together;
    session.replies[c.refused] = "-ERR no\r\n";
    session.Check(Engine());
    EXPECT_EQ(session.commands, LoginThen(c.first));
    EXPECT_EQ(session.endChecks, (std::vector<EndCheckCall>{{false, c.firstRetrieved}}));
    EXPECT_EQ(session.closeCount, 1);

    session.replies.clear();
    session.commands.clear();
    session.Check(Engine());
    EXPECT_EQ(session.commands, LoginThen(c.second));
    EXPECT_EQ(session.endChecks.back(), (EndCheckCall{true, 5 - c.firstRetrieved}));
    ExpectSaved(1, 1, 5);
    EXPECT_EQ(session.mailbox.messages().size(), c.remove ? 0u : 5u);
}

const Lines kRetrsThenQuit = Joined({"UIDL", "CAPA"}, Joined(Retrs(1, 5), {"QUIT"}));
const Lines kRetrsThenDeles = Joined({"UIDL", "CAPA"}, Retrs(1, 5));

INSTANTIATE_TEST_SUITE_P(
    Pipelining, PipelinedRefusals,
    testing::Values(PipelinedRefusal{"Retr", "RETR 3", false, false, kRetrsThenQuit, 2,
                                     Joined({"UIDL", "CAPA"}, Joined(Retrs(3, 5), {"QUIT"}))},
                    PipelinedRefusal{"RetrRepliesTogether", "RETR 3", false, true, kRetrsThenQuit,
                                     2, Joined({"UIDL", "CAPA"}, Joined(Retrs(3, 5), {"QUIT"}))},
                    PipelinedRefusal{"DeleRepliesTogether", "DELE 2", true, true,
                                     Joined(kRetrsThenDeles, {"DELE 1", "DELE 2", "DELE 3",
                                                              "DELE 4", "DELE 5", "QUIT"}),
                                     5, Lines{"UIDL", "DELE 1", "QUIT"}}),
    CaseName{});

// The capabilities are a few short lines; a listing of them that never ends cannot fill memory.
TEST_F(PipeliningTest, ACapabilityListingOver64KiBFailsTheCheck) {
    std::string listing = "+OK\r\n";
    while (listing.size() <= Pop3Engine::kLineLimit) {
        listing += "X-CAPABILITY-OF-NO-USE\r\n";
    }
    session.replies["CAPA"] = listing + ".\r\n";
    session.Check(Engine());
    EXPECT_EQ(session.endChecks, (std::vector<EndCheckCall>{{false, 0}}));
    ASSERT_FALSE(session.failures.empty());
    EXPECT_EQ(session.failures.front().cause, "the server sent a reply longer than 64 KiB");
    EXPECT_EQ(session.commands.back(), "CAPA");
}

// One new message: nothing could be sent ahead, so CAPA is not asked for.
TEST_F(PipeliningTest, OneNewMessageIsRetrievedWithoutCapa) {
    session.Serve(Messages(1));
    session.mailbox.OfferPipelining();
    session.Check(Engine());
    EXPECT_EQ(session.commands, LoginThen({"UIDL", "RETR 1", "QUIT"}));
    EXPECT_EQ(session.progress, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
}

} // namespace
} // namespace quillon::test
