// What a server says reaches the terminal and the status line only as printable text.
#include "session/PrintableText.h"

#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon::test {
namespace {

struct PrintableCase {
    const char* name;
    std::string text;
    std::string shown;
};

class PrintableTextTest : public testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableTextTest, ShowsOnlyWellFormedCharactersThatAreNoControls) {
    EXPECT_EQ(PrintableText(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PrintableTextTest,
    testing::Values(PrintableCase{"PlainAsciiStays", "-ERR no such message",
                                  "-ERR no such message"},
                    PrintableCase{"C0AndDelBecomeMarks",
                                  "a\x1b[2J\r\n\x7f"
                                  "b",
                                  "a?[2J???b"},
                    PrintableCase{"WellFormedUtf8Stays",
                                  "Gr\xc3\xbc\xc3\x9f"
                                  "e \xe2\x82\xac \xf0\x9f\x93\xa7",
                                  "Gr\xc3\xbc\xc3\x9f"
                                  "e \xe2\x82\xac \xf0\x9f\x93\xa7"},
                    // CSI as U+009B would clear the screen on a terminal that takes C1 controls.
                    PrintableCase{"C1AsUtf8BecomesOneMark",
                                  "a\xc2\x9b"
                                  "2J\xc2\x80\xc2\x9f"
                                  "b",
                                  "a?2J??b"},
                    PrintableCase{"C1AsSingleBytesBecomeMarks",
                                  "a\x9b"
                                  "2J\x85"
                                  "b",
                                  "a?2J?b"},
                    PrintableCase{"FirstCharacterPastC1Stays", "\xc2\xa0", "\xc2\xa0"},
                    PrintableCase{"TruncatedSequenceIsOneMark",
                                  "a\xe2\x82"
                                  "b",
                                  "a?b"},
                    PrintableCase{"TruncatedAtTheEnd", "a\xf0\x9f\x93", "a?"},
                    PrintableCase{"OverlongFormsAreMarks", "\xc0\xaf\xe0\x80\xaf", "?????"},
                    PrintableCase{"SurrogatesAreMarks", "\xed\xa0\x80", "???"},
                    PrintableCase{"BeyondTheLastCodePoint", "\xf4\x90\x80\x80\xf5", "?????"},
                    PrintableCase{"StrayContinuationBytes",
                                  "\x80\xbf"
                                  "ok",
                                  "??ok"}),
    CaseName());

} // namespace
} // namespace quillon::test
