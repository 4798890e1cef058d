// What a check tells of the new messages it saved, for the desktop's notice: how many were saved,
// and the Subjects of the first few as lines fit to show, whatever bytes the server sent.
#include "session/NewMail.h"
#include "tests/support/CaseName.h"
#include "tests/support/CheckFixture.h"
#include "tests/support/ScriptedPop3Server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quillon::test {
namespace {

using testing::ElementsAre;

struct SubjectCase {
    const char* name;
    std::string header;
    std::string shown;
};

void PrintTo(const SubjectCase& c, std::ostream* out) {
    *out << c.name;
}

class ShownSubjectTest : public testing::TestWithParam<SubjectCase> {};

TEST_P(ShownSubjectTest, IsOneCleanLine) {
    EXPECT_EQ(ShownSubject(GetParam().header), GetParam().shown);
}

const std::string k79 = std::string(79, 'x');

INSTANTIATE_TEST_SUITE_P(
    Headers, ShownSubjectTest,
    testing::Values(
        SubjectCase{"Plain", "From: a@example.org\r\nSubject: Lunch?\r\nTo: c\r\n\r\n", "Lunch?"},
        SubjectCase{"NameInAnyCase", "SUBJECT:Lunch\r\n\r\n", "Lunch"},
        SubjectCase{"FoldedLinesUnfolded", "Subject: a long\r\n\tsubject\r\n  folded\r\nTo: c\r\n",
                    "a long subject folded"},
        SubjectCase{"ControlCharactersRemoved",
                    "Subject: \x1b[2Jred\x07 \x7f\xc2\x9bnews\xc3\xa9\r\n\r\n", "[2Jred newsé"},
        SubjectCase{"BlanksAtTheEndsDropped", "Subject: \t  hi  \r\n\r\n", "hi"},
        SubjectCase{"CutAfter80Characters", "Subject: " + k79 + "éé\r\n\r\n",
                    k79 + "é\xE2\x80\xA6"},
        SubjectCase{"EightyFitWhole", "Subject: " + k79 + "é\r\n\r\n", k79 + "é"},
        SubjectCase{"Missing", "From: a@example.org\r\nSubject-Line: no\r\n\r\n", "(no subject)"},
        SubjectCase{"Empty", "Subject: \r\n\r\n", "(no subject)"},
        SubjectCase{"OnlyInTheBody", "From: a\r\n\r\nSubject: not a field\r\n", "(no subject)"},
        SubjectCase{"HeaderWithoutItsEnd", "Subject: cut short", "cut short"},
        // Encoded words (RFC 2047): decoded in their charset, blanks between two of them gone,
        // anything that is not a well-formed word of a known charset left as it came.
        SubjectCase{"EncodedWordsDecoded",
                    "Subject: =?UTF-8?B?UHLDvGZ1bmc=?= am\r\n =?iso-8859-1?q?Mittwoch_=E0_9h?=\r\n",
                    "Prüfung am Mittwoch à 9h"},
        SubjectCase{
            "BlanksBetweenWordsGo",
            "Subject: =?UTF-8?Q?caf=C3=A9?=\r\n =?UTF-8?Q?_cr=C3=A8me?= =?KOI8-R?B?7s/X2Q==?=\r\n",
            "café crèmeНовы"},
        SubjectCase{"LanguageOfTheCharsetIgnored", "Subject: =?UTF-8*de?Q?gr=C3=BC=C3=9F?=\r\n",
                    "grüß"},
        SubjectCase{"EncodedControlsRemoved", "Subject: =?UTF-8?Q?a=0D=0Ab=1B[2J?=\r\n", "ab[2J"},
        SubjectCase{
            "NotWordsLeftAlone",
            "Subject: =?bogus?Q?x?= =?UTF-8?X?y?= =?UTF-8?B?***?= =?UTF-8?Q?a b?= 2+2=?4\r\n",
            "=?bogus?Q?x?= =?UTF-8?X?y?= =?UTF-8?B?***?= =?UTF-8?Q?a b?= 2+2=?4"}),
    CaseName{});

class NewMailCheckTest : public CheckFixture {
protected:
    ScriptedPop3Server server;
};

// Counted are the messages saved into files in this check: not those a filter only deleted, not
// one that could not be saved.
TEST_F(NewMailCheckTest, TheReportCountsTheSavedMessagesAndKeepsTheFirstSubjects) {
    server.ServeMailbox(Pop3Mailbox({Message("m1", "One"), Message("m2", "Spam offer"),
                                     Message("m3", "Two\r\n\tfolded"), Message("m4", "Three"),
                                     Message("m5", "Four"), Message("m6", "Copy me")},
                                    kPassword));
    SettingsRecord& settings = NewDoc(server.port()).Settings();
    settings.filterCount = 2;
    SetText(settings.filters[0].fieldName, "Subject");
    SetText(settings.filters[0].contents, "Spam");
    settings.filters[0].action = static_cast<int32_t>(FilterAction::DeleteFromMailbox);
    SetText(settings.filters[1].fieldName, "Subject");
    SetText(settings.filters[1].contents, "Copy");
    settings.filters[1].action = static_cast<int32_t>(FilterAction::CopyToDirectory);
    SetText(settings.filters[1].target, "/nonexistent/quillon/");

    ASSERT_TRUE(RunCheck());

    ASSERT_EQ(shell.reports.size(), 1u);
    const NewMail& saved = shell.reports[0].newMail;
    EXPECT_EQ(saved.count, 4);
    EXPECT_THAT(saved.subjects, ElementsAre("One", "Two folded", "Three"));

    ASSERT_TRUE(RunCheck()); // the copy fails again; nothing else is new
    EXPECT_EQ(shell.reports.back().newMail.count, 0);
    EXPECT_TRUE(shell.reports.back().newMail.subjects.empty());
}

} // namespace
} // namespace quillon::test
