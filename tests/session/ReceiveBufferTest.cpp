#include "session/ReceiveBuffer.h"
#include "tests/support/CaseName.h"
#include "tests/support/SameBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon::test {
namespace {

using namespace std::string_literals;

struct ReplyCase {
    const char* name;
    std::string input;
    ReplyKind kind;
    std::string taken; // the reply text, when one is recognised
    std::string left;  // what stays in the buffer
};

void PrintTo(const ReplyCase& c, std::ostream* out) {
    *out << c.name;
}

class ReplyCases : public testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyCases, ClassifiesAndTakesThroughTheReplyLine) {
    const ReplyCase& c = GetParam();
    ReceiveBuffer buffer;
    buffer.Append(c.input);
    Reply reply;
    EXPECT_EQ(buffer.ClassifyReply(reply), c.kind);
    if (c.kind != ReplyKind::None) {
        EXPECT_EQ(reply.text, c.taken);
    }
    EXPECT_EQ(buffer.data(), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, ReplyCases,
    testing::Values(ReplyCase{"Ok", "+OK ready\r\n", ReplyKind::Ok, "+OK ready\r\n", ""},
                    ReplyCase{"Err", "-ERR no such message\r\n", ReplyKind::Err,
                              "-ERR no such message\r\n", ""},
                    ReplyCase{"Incomplete", "+OK rea", ReplyKind::None, "", "+OK rea"},
                    ReplyCase{"CrWithoutLf", "+OK\r", ReplyKind::None, "", "+OK\r"},
                    ReplyCase{"OtherTextFirst", "banner text\r\n+OK ready\r\n", ReplyKind::Ok,
                              "banner text\r\n+OK ready\r\n", ""},
                    ReplyCase{"ReplyWordInsideALine", "note: +OK is not here\r\n", ReplyKind::None,
                              "", "note: +OK is not here\r\n"},
                    ReplyCase{"ShortLinesAreNoise", "OK\r\n-E\r\n+OK\r\n", ReplyKind::Ok,
                              "OK\r\n-E\r\n+OK\r\n", ""},
                    ReplyCase{"SecondReplyStays", "+OK 1\r\n+OK 2\r\n", ReplyKind::Ok, "+OK 1\r\n",
                              "+OK 2\r\n"},
                    ReplyCase{"StatusThenBody", "+OK 12 octets\r\nSubject: x\r\n", ReplyKind::Ok,
                              "+OK 12 octets\r\n", "Subject: x\r\n"},
                    ReplyCase{"OkLookedForBeforeErr", "-ERR busy\r\n+OK\r\n", ReplyKind::Ok,
                              "-ERR busy\r\n+OK\r\n", ""},
                    ReplyCase{"NulBytesKept", "+OK a\0b\r\nrest\0"s, ReplyKind::Ok, "+OK a\0b\r\n"s,
                              "rest\0"s}),
    CaseName{});

TEST(ReceiveBufferTest, GreetingSplitMidLineIsRecognisedOnceItsLineEndArrives) {
    ReceiveBuffer buffer;
    Reply reply;
    buffer.Append("+OK POP3 ser");
    EXPECT_EQ(buffer.ClassifyReply(reply), ReplyKind::None);
    buffer.Append("ver ready\r");
    EXPECT_EQ(buffer.ClassifyReply(reply), ReplyKind::None);
    buffer.Append("\n");
    EXPECT_EQ(buffer.ClassifyReply(reply), ReplyKind::Ok);
    EXPECT_EQ(reply.text, "+OK POP3 server ready\r\n");
    EXPECT_TRUE(buffer.empty());
}

// After a reply is taken, the searches go on from where the rest of the buffer begins: a refusal
// that follows is a refusal, not a wait for more data.
TEST(ReceiveBufferTest, ARefusalAfterAReplyThatArrivedInPiecesIsRecognised) {
    ReceiveBuffer buffer;
    Reply reply;
    buffer.Append("+OK rea");
    EXPECT_EQ(buffer.ClassifyReply(reply), ReplyKind::None);
    buffer.Append("dy\r\n");
    EXPECT_EQ(buffer.ClassifyReply(reply), ReplyKind::Ok);
    EXPECT_EQ(reply.text, "+OK ready\r\n");
    buffer.Append("-ERR\r\n");
    EXPECT_EQ(buffer.ClassifyReply(reply), ReplyKind::Err);
    EXPECT_EQ(reply.text, "-ERR\r\n");
    EXPECT_TRUE(buffer.empty());
}

// Taking a large body moves the rest of the buffer down; the reply behind it is read whole.
TEST(ReceiveBufferTest, AReplyBehindALargeBodyInTheSameReadIsReadWhole) {
    std::string body;
    while (body.size() < std::size_t{100} * 1024) {
        body += "a line of a large message, " + std::to_string(body.size()) + "\r\n";
    }
    body += ".\r\n";
    ReceiveBuffer buffer;
    buffer.Append(body + "+OK next reply\r\n-ER");
    std::string taken;
    ASSERT_TRUE(buffer.TakeMultiLineBody(taken));
    EXPECT_TRUE(SameBytes(taken, body));
    Reply reply;
    ASSERT_EQ(buffer.ClassifyReply(reply), ReplyKind::Ok);
    EXPECT_EQ(reply.text, "+OK next reply\r\n");
    EXPECT_EQ(buffer.ClassifyReply(reply), ReplyKind::None);
    buffer.Append("R gone\r\n");
    ASSERT_EQ(buffer.ClassifyReply(reply), ReplyKind::Err);
    EXPECT_EQ(reply.text, "-ERR gone\r\n");
    EXPECT_TRUE(buffer.empty());
}

// A reply word in the middle of a line does not hide a real reply line that arrives later.
TEST(ReceiveBufferTest, ReplyInsideALineDoesNotHideALaterReplyLine) {
    ReceiveBuffer buffer;
    Reply reply;
    buffer.Append("server says +OK and -ERR in passing\r\n");
    EXPECT_EQ(buffer.ClassifyReply(reply), ReplyKind::None);
    buffer.Append("+OK 2 320\r\n");
    EXPECT_EQ(buffer.ClassifyReply(reply), ReplyKind::Ok);
    EXPECT_EQ(reply.line(), "+OK 2 320\r\n");
    EXPECT_TRUE(buffer.empty());
}

struct BodyCase {
    const char* name;
    std::string input;
    bool complete;
    std::string body;
};

void PrintTo(const BodyCase& c, std::ostream* out) {
    *out << c.name;
}

class BodyCases : public testing::TestWithParam<BodyCase> {};

TEST_P(BodyCases, TakesThroughTheTerminatingLine) {
    const BodyCase& c = GetParam();
    ReceiveBuffer buffer;
    buffer.Append(c.input);
    std::string body = "old";
    EXPECT_EQ(buffer.TakeMultiLineBody(body), c.complete);
    if (c.complete) {
        EXPECT_EQ(body, c.body);
        EXPECT_EQ(buffer.data(), c.input.substr(c.body.size()));
    } else {
        EXPECT_EQ(buffer.data(), c.input);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reader, BodyCases,
    testing::Values(BodyCase{"EmptyBody", ".\r\n", true, ".\r\n"},
                    BodyCase{"EmptyBodyThenMore", ".\r\n+OK\r\n", true, ".\r\n"},
                    BodyCase{"OneEmptyLine", "\r\n.\r\n", true, "\r\n.\r\n"},
                    BodyCase{"Lines", "1 a\r\n2 b\r\n.\r\n", true, "1 a\r\n2 b\r\n.\r\n"},
                    BodyCase{"StuffedLineIsNoTerminator", "..\r\nx\r\n.\r\n", true,
                             "..\r\nx\r\n.\r\n"},
                    BodyCase{"DotLineNotAtLineStart", "a.\r\n", false, ""},
                    BodyCase{"Unfinished", "a\r\n.\r", false, ""},
                    BodyCase{"NulBytesKept", "a\0b\r\n\0\r\n.\r\n"s, true, "a\0b\r\n\0\r\n.\r\n"s}),
    CaseName{});

TEST(ReceiveBufferTest, TerminatorSplitAnywhereIsFoundOnceComplete) {
    const std::string body = "Subject: x\r\n\r\n.. dot\r\nend\r\n.\r\n";
    for (std::size_t split = 1; split < body.size(); ++split) {
        SCOPED_TRACE(split);
        ReceiveBuffer buffer;
        std::string taken;
        buffer.Append(body.substr(0, split));
        EXPECT_FALSE(buffer.TakeMultiLineBody(taken));
        buffer.Append(body.substr(split) + "+OK");
        ASSERT_TRUE(buffer.TakeMultiLineBody(taken));
        EXPECT_EQ(taken, body);
        EXPECT_EQ(buffer.data(), "+OK");
    }
}

// One read appends one piece of at most 64 KiB and keeps every byte; a body built from many pieces
// arrives whole.
TEST(ReceiveBufferTest, AppendPieceReadsOnePieceAndKeepsEveryByte) {
    std::string message;
    for (int i = 0; message.size() < 3'000'000; ++i) {
        message += "line " + std::to_string(i) + std::string(1, static_cast<char>(i % 7)) + "\r\n";
    }
    const std::string input = "+OK\r\n" + message + ".\r\n";
    std::size_t position = 0;
    std::vector<int> asked;
    const auto read = [&](char* out, int size) {
        asked.push_back(size);
        const std::size_t count = std::min<std::size_t>(size, input.size() - position);
        input.copy(out, count, position);
        position += count;
        return static_cast<int>(count);
    };
    ReceiveBuffer buffer;
    ASSERT_TRUE(buffer.AppendPiece(read));
    EXPECT_EQ(buffer.size(), 64u * 1024);
    while (buffer.AppendPiece(read)) {
    }
    EXPECT_EQ(asked.front(), 64 * 1024);
    EXPECT_EQ(asked.size(), input.size() / ReceiveBuffer::kReadPiece + 2)
        << "the last read found nothing";
    Reply reply;
    ASSERT_EQ(buffer.ClassifyReply(reply), ReplyKind::Ok);
    std::string body;
    ASSERT_TRUE(buffer.TakeMultiLineBody(body));
    EXPECT_TRUE(SameBytes(body, message + ".\r\n"));
    EXPECT_TRUE(buffer.empty());
}

// Raw bytes taken from the front leave the search for the next reply where it should be.
TEST(ReceiveBufferTest, DropTakesRawBytesAndTheUnendedLineIsMeasured) {
    ReceiveBuffer buffer;
    buffer.Append("message bytes\r\n+OK ne");
    EXPECT_EQ(buffer.UnendedLineLength(), 6u);
    Reply reply;
    EXPECT_EQ(buffer.ClassifyReply(reply), ReplyKind::None);
    buffer.Drop(15);
    buffer.Append("xt\r\npartial");
    EXPECT_EQ(buffer.UnendedLineLength(), 7u);
    ASSERT_EQ(buffer.ClassifyReply(reply), ReplyKind::Ok);
    EXPECT_EQ(reply.text, "+OK next\r\n");
    buffer.Drop(100);
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.UnendedLineLength(), 0u);
}

} // namespace
} // namespace quillon::test
