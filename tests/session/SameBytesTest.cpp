// The comparison the session tests use for large messages and buffers.
#include "tests/support/SameBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace quillon::test {
namespace {

using namespace std::string_literals;
using testing::HasSubstr;

// Checks both the verdict of SameBytes and the text it gives on a mismatch. The first test takes
// one huge pair, so it looks for pieces of the message and a bound on its length; the second runs
// a table of small pairs and compares each message whole. NUL bytes occur in both, so the strings'
// own sizes have to count.
TEST(SameBytesTest, EightMebibytesThatDifferAtOneOffsetGiveAShortMessage) {
    std::string expected;
    expected.reserve(8u << 20);
    while (expected.size() < (8u << 20)) {
        expected += "a line of a large message\r\n";
    }
    // The 27-byte line does not divide 8388608: the loop overshoots by 22 bytes, which are cut off
    // here.
    expected.resize(8u << 20);
    std::string actual = expected;
    actual[5'000'000] = '\0';

    const testing::AssertionResult result = SameBytes(actual, expected);

    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_LT(message.size(), 300u) << message; // three short lines
    EXPECT_THAT(message, HasSubstr("8388608 bytes, 8388608 expected"));
    EXPECT_THAT(message, HasSubstr("offset 5000000"));
    EXPECT_THAT(message, HasSubstr("\\x00"));
    EXPECT_TRUE(SameBytes(expected, expected));
}

TEST(SameBytesTest, TellsTheFirstDifferenceWithAnEscapedExcerpt) {
    struct Case {
        std::string actual;
        std::string expected;
        const char* message; // "" when the two are the same
    };
    // In the last case 20 dashes, a quote, a backslash and a tab put the difference at offset 23.
    // The excerpt starts 16 bytes before it, at offset 7, so 13 dashes remain and dots mark the
    // cut.
    const Case cases[] = {
        {"", "", ""},
        {"a\0b\r\n"s, "a\0b\r\n"s, ""},
        {"x", "y",
         "1 bytes, 1 expected; first difference at offset 0\n"
         "  actual:   \"x\"\n  expected: \"y\""},
        {"abc", "abc\r\n",
         "3 bytes, 5 expected; first difference at offset 3\n"
         "  actual:   \"abc\"\n  expected: \"abc\\r\\n\""},
        {std::string(20, '-') + "\"\\\t\xFF" + std::string(30, '='),
         std::string(20, '-') + "\"\\\t\x01" + std::string(30, '='),
         "54 bytes, 54 expected; first difference at offset 23\n"
         "  actual:   ...\"-------------\\\"\\\\\\t\\xFF=======================\"...\n"
         "  expected: ...\"-------------\\\"\\\\\\t\\x01=======================\"..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const testing::AssertionResult result = SameBytes(c.actual, c.expected);
        // An empty message in the table means that the pair must compare equal.
        EXPECT_EQ(static_cast<bool>(result), *c.message == '\0');
        if (!result) {
            EXPECT_EQ(std::string(result.message()), c.message);
        }
    }
}

} // namespace
} // namespace quillon::test
