#include "session/Unstuffer.h"

#include "session/MessageSaver.h"
#include "session/ReceiveBuffer.h"
#include "tests/support/CaseName.h"
#include "tests/support/SameBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon::test {
namespace {

using namespace std::string_literals;

// What follows a body on the connection: the next reply, which the un-stuffer must leave alone.
const std::string kNextReply = ".\r\n+OK\r\n";

struct StreamResult {
    std::string message;
    std::size_t consumed = 0;
    bool doneEarly = false; // Done before the piece that held the end of the body
};

// Feeds `stream` in the pieces that `splits` (ascending offsets) cut it into.
StreamResult FeedInPieces(std::string_view stream, const std::vector<std::size_t>& splits,
                          std::size_t bodySize) {
    Unstuffer unstuffer;
    StreamResult result;
    std::size_t from = 0;
    std::vector<std::size_t> ends = splits;
    ends.push_back(stream.size());
    for (const std::size_t end : ends) {
        result.doneEarly = result.doneEarly || (unstuffer.Done() && from < bodySize);
        result.consumed += unstuffer.Feed(stream.substr(from, end - from), result.message);
        from = end;
    }
    EXPECT_TRUE(unstuffer.Done());
    return result;
}

struct BodyCase {
    const char* name;
    std::string body; // one multi-line body, through its terminating line
};

void PrintTo(const BodyCase& c, std::ostream* out) {
    *out << c.name;
}

class UnstufferCases : public testing::TestWithParam<BodyCase> {
protected:
    // The whole-message path: the reader takes the body, then the stuffing is undone at once.
    void SetUp() override {
        ReceiveBuffer buffer;
        buffer.Append(stream());
        std::string body;
        ASSERT_TRUE(buffer.TakeMultiLineBody(body));
        ASSERT_EQ(body, GetParam().body) << "the case must hold exactly one body";
        m_expected = MessageFromBody(body);
    }

    std::string stream() const { return GetParam().body + kNextReply; }

    void ExpectAsWhole(const std::vector<std::size_t>& splits) const {
        const StreamResult result = FeedInPieces(stream(), splits, GetParam().body.size());
        EXPECT_TRUE(SameBytes(result.message, m_expected));
        EXPECT_EQ(result.consumed, GetParam().body.size());
        EXPECT_FALSE(result.doneEarly);
    }

    std::string m_expected;
};

TEST_P(UnstufferCases, FedWholeGivesTheWholeMessagePath) {
    ExpectAsWhole({});
}

TEST_P(UnstufferCases, FedByteByByteGivesTheWholeMessagePath) {
    std::vector<std::size_t> splits;
    for (std::size_t at = 1; at < stream().size(); ++at) {
        splits.push_back(at);
    }
    ExpectAsWhole(splits);
}

// Every pair of split points: a line start, a CR LF, a "." or the terminator cut across two or
// three pieces, and empty pieces where the points meet.
TEST_P(UnstufferCases, SplitAnywhereGivesTheWholeMessagePath) {
    const std::size_t size = stream().size();
    for (std::size_t first = 0; first <= size; ++first) {
        for (std::size_t second = first; second <= size; ++second) {
            SCOPED_TRACE(testing::Message() << "split at " << first << " and " << second);
            ExpectAsWhole({first, second});
            if (HasFailure()) {
                return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, UnstufferCases,
    testing::Values(BodyCase{"Empty", ".\r\n"}, BodyCase{"OneEmptyLine", "\r\n.\r\n"},
                    BodyCase{"HeaderAndText", "Subject: x\r\n\r\nhello\r\n.\r\n"},
                    BodyCase{"StuffedLines", "..\r\n...x\r\n.a\r\nb\r\n..\r\n.\r\n"},
                    BodyCase{"DotsInsideLines", "a.b\r\na.\r\n a\r\n.\r\n"},
                    BodyCase{"DotCrWithoutLf", ".\rx\r\n.\r\r\n.\r\n"},
                    BodyCase{"BareLfEndsNoLine", "a\n.\r\nb\n..\r\n.\r\n"},
                    BodyCase{"CrRuns", "a\r\r\n..\r\r\r\n\r\r.\r\n.\r\n"},
                    BodyCase{"NulBytes", "\0\r\n.\0\r\n\0.\0\r\n.\r\n"s},
                    BodyCase{"NoTextBeforeFinalLine", "\r\n\r\n..\r\n.\r\n"}),
    CaseName{});

TEST(UnstufferTest, ResetReadiesItForTheNextMessage) {
    Unstuffer unstuffer;
    std::string first;
    EXPECT_EQ(unstuffer.Feed("..a\r\n.", first), 6u);
    EXPECT_FALSE(unstuffer.Done());
    EXPECT_EQ(unstuffer.Feed("\r\n.b\r\n.\r\n", first), 2u);
    EXPECT_TRUE(unstuffer.Done());
    EXPECT_EQ(first, ".a\r\n");
    std::string nothing;
    EXPECT_EQ(unstuffer.Feed(".b\r\n", nothing), 0u);
    EXPECT_EQ(nothing, "");

    unstuffer.Reset();
    std::string second;
    EXPECT_EQ(unstuffer.Feed(".b\r\n.\r\n", second), 7u);
    EXPECT_TRUE(unstuffer.Done());
    EXPECT_EQ(second, "b\r\n");
}

// A held-back "." or "." CR goes out only once the next byte shows it was no terminator.
TEST(UnstufferTest, HoldsBackOnlyWhatMayStillBeTheTerminator) {
    Unstuffer unstuffer;
    std::string message;
    unstuffer.Feed("a\r\n.\r", message);
    EXPECT_EQ(message, "a\r\n");
    unstuffer.Feed("x", message);
    EXPECT_EQ(message, "a\r\n\rx");
    unstuffer.Feed("\r", message);
    EXPECT_EQ(message, "a\r\n\rx\r");
}

// A large message in read-sized pieces, lines running across the pieces' edges.
TEST(UnstufferTest, LargeMessageInReadSizedPiecesGivesTheWholeMessagePath) {
    std::string body;
    for (int i = 0; body.size() < 3'000'000; ++i) {
        body += (i % 3 == 0 ? ".." : "") + std::string(static_cast<std::size_t>(i % 200), 'x') +
                std::string(1, static_cast<char>(i % 5)) + "\r\n";
    }
    body += ".\r\n";
    const std::string stream = body + kNextReply;
    std::vector<std::size_t> splits;
    for (std::size_t at = 65'536; at < stream.size(); at += 65'536) {
        splits.push_back(at);
    }
    const StreamResult result = FeedInPieces(stream, splits, body.size());
    EXPECT_TRUE(SameBytes(result.message, MessageFromBody(body)));
    EXPECT_EQ(result.consumed, body.size());
}

} // namespace
} // namespace quillon::test
