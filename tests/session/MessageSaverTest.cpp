#include "session/MessageSaver.h"

#include "platform/PartialFile.h"
#include "tests/support/CaseName.h"
#include "tests/support/FilterRules.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <tuple>

namespace quillon {

void PrintTo(const FileTarget& target, std::ostream* out) {
    *out << "{" << testing::PrintToString(target.directory) << ", "
         << testing::PrintToString(target.program) << "}";
}

} // namespace quillon

namespace quillon::test {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

SettingsRecord SettingsSavingInto(const std::string& directory) {
    SettingsRecord settings;
    SetText(settings.saveDirectory, directory);
    return settings;
}

const std::string kOffer = "From: a@example.org\r\nSubject: Special offer\r\n\r\nBuy now\r\n";

struct NameCase {
    std::string directory;
    uint32_t number;
    std::string suffix;
    std::string name;
    uint32_t next;
};

TEST(MessageFileNameTest, JoinsDirectoryQlNumberAndSuffix) {
    const NameCase cases[] = {
        {"./", 1, ".txt", "./QL000001.txt", 2},
        {"mail", 1, ".txt", "mailQL000001.txt", 2},
        {"d/", 999999, ".txt", "d/QL999999.txt", 1000000},
        {"d/", 1000000, ".txt", "d/QL1000000.txt", 1000001},
        {"d/", 42, "", "d/QL000042", 43},
        {"", 4294967295u, ".eml", "QL4294967295.eml", 0},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRecord settings;
        SetText(settings.fileSuffix, c.suffix);
        settings.nextFileNumber = c.number;
        EXPECT_EQ(MakeMessageFileName(settings, c.directory), c.name);
        EXPECT_EQ(settings.nextFileNumber, c.next);
    }
}

TEST(MessageFromBodyTest, UndoesStuffingAndDropsTheFinalLine) {
    const std::pair<std::string, std::string> cases[] = {
        {".\r\n", ""},
        {"\r\n.\r\n", "\r\n"},
        {"a\r\n.\r\n", "a\r\n"},
        {"..\r\n.\r\n", ".\r\n"},
        {"...x\r\n.\r\n", "..x\r\n"},
        {".a\r\nb.c\r\n..d\r\n.\r\n", "a\r\nb.c\r\n.d\r\n"},
        {"x\0y\r\n.\0\r\n.\r\n"s, "x\0y\r\n\0\r\n"s},
    };
    for (const auto& [body, message] : cases) {
        SCOPED_TRACE(body);
        EXPECT_EQ(MessageFromBody(body), message);
    }
}

struct HeaderCase {
    const char* name;
    std::string message;
    const char* field;
    std::optional<std::string> value;
};

void PrintTo(const HeaderCase& c, std::ostream* out) {
    *out << c.name;
}

class HeaderCases : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderCases, FindsTheFirstLineWithExactlyThatName) {
    const HeaderCase& c = GetParam();
    const std::optional<std::string_view> value = FindHeaderValue(c.message, c.field);
    ASSERT_EQ(value.has_value(), c.value.has_value());
    if (value) {
        EXPECT_EQ(*value, *c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Header, HeaderCases,
    testing::Values(
        HeaderCase{"Plain", kOffer, "Subject", "Special offer"},
        HeaderCase{"LeadingBlanksGoTrailingStay", "Subject: \t hi  \r\n\r\n", "Subject", "hi  "},
        HeaderCase{"FirstOccurrenceOnly", "Subject: one\r\nSubject: two\r\n\r\n", "Subject", "one"},
        HeaderCase{"NameCaseCounts", "subject: x\r\n\r\n", "Subject", std::nullopt},
        HeaderCase{"SpaceBeforeColon", "Subject : x\r\n\r\n", "Subject", std::nullopt},
        HeaderCase{"SpaceBeforeColonIsPartOfName", "Subject : x\r\n\r\n", "Subject ", "x"},
        HeaderCase{"ValueMayHoldColons", "To: a: b\r\n\r\n", "To", "a: b"},
        HeaderCase{"ContinuationNotJoined", "Subject: a\r\n  b\r\n\r\n", "Subject", "a"},
        HeaderCase{"BodyIsNotHeader", "From: a\r\n\r\nSubject: x\r\n", "Subject", std::nullopt},
        HeaderCase{"EmptyValue", "Subject:\r\n\r\n", "Subject", ""},
        HeaderCase{"LineWithoutLineEnd", "Subject: x", "Subject", std::nullopt}),
    CaseName{});

// A header as the filters see it.
const std::string kHeader = "From: a@example.org\r\nSubject: Special offer\r\n\r\n";

struct PlanCase {
    const char* name;
    std::vector<std::tuple<const char*, const char*, FilterAction, const char*>> filters;
    std::string header;
    int saveIntoDirectory;
    std::vector<FileTarget> files;
    bool deleteRequested;
};

void PrintTo(const PlanCase& c, std::ostream* out) {
    *out << c.name;
}

class PlanCases : public testing::TestWithParam<PlanCase> {};

TEST_P(PlanCases, CollectsTheActionsOfEveryMatchingFilter) {
    const PlanCase& c = GetParam();
    SettingsRecord settings = SettingsSavingInto("inbox/");
    settings.saveIntoDirectory = c.saveIntoDirectory;
    for (const auto& [field, contents, action, target] : c.filters) {
        AddFilter(settings, field, contents, action, target);
    }
    const MessagePlan plan = PlanMessage(settings, c.header);
    EXPECT_EQ(plan.files, c.files);
    EXPECT_EQ(plan.deleteRequested, c.deleteRequested);
}

using F = FilterAction;
const std::vector<FileTarget> kNone;
const std::vector<FileTarget> kInbox = {{"inbox/", {}}};
const std::vector<FileTarget> kCopies = {{"copies/", {}}};

INSTANTIATE_TEST_SUITE_P(
    Filters, PlanCases,
    testing::Values(
        PlanCase{"NoFilters", {}, kHeader, 1, kInbox, false},
        PlanCase{"NoFiltersSavingOff", {}, kHeader, 0, kNone, false},
        PlanCase{"CopyInsteadOfSave",
                 {{"Subject", "offer", F::CopyToDirectory, "copies/"}},
                 kHeader,
                 1,
                 kCopies,
                 false},
        PlanCase{"NameCaseCounts",
                 {{"subject", "offer", F::CopyToDirectory, "copies/"}},
                 kHeader,
                 1,
                 kInbox,
                 false},
        PlanCase{"ContentsCaseCounts",
                 {{"Subject", "OFFER", F::CopyToDirectory, "copies/"}},
                 kHeader,
                 1,
                 kInbox,
                 false},
        PlanCase{"EmptyContentsMatchesAValue",
                 {{"Subject", "", F::CopyToDirectory, "copies/"}},
                 kHeader,
                 1,
                 kCopies,
                 false},
        PlanCase{"EmptyContentsSkipsAnEmptyValue",
                 {{"Subject", "", F::CopyToDirectory, "copies/"}},
                 "Subject:\r\n\r\n",
                 1,
                 kInbox,
                 false},
        PlanCase{"OnlyTheFirstOccurrenceIsTested",
                 {{"Subject", "offer", F::CopyToDirectory, "copies/"}},
                 "Subject: hello\r\n" + kHeader,
                 1,
                 kInbox,
                 false},
        PlanCase{"SpaceBeforeColon",
                 {{"Subject", "offer", F::CopyToDirectory, "copies/"}},
                 "Subject : Special offer\r\n\r\n",
                 1,
                 kInbox,
                 false},
        // Lines after the empty line are the body, even when more of the message came with it.
        PlanCase{"BodyLinesAreNotHeaderLines",
                 {{"Subject", "offer", F::CopyToDirectory, "copies/"}},
                 "From: a\r\n\r\nSubject: offer\r\n",
                 1,
                 kInbox,
                 false},
        PlanCase{"TwoCopiesInTableOrder",
                 {{"Subject", "offer", F::CopyToDirectory, "copies/"},
                  {"From", "example", F::CopyToDirectory, "more/"}},
                 kHeader,
                 1,
                 {{"copies/", {}}, {"more/", {}}},
                 false},
        PlanCase{"DeleteAloneSavesNothing",
                 {{"Subject", "offer", F::DeleteFromMailbox, ""}},
                 kHeader,
                 1,
                 kNone,
                 true},
        PlanCase{
            "IgnoreSavesNothing", {{"Subject", "offer", F::Ignore, ""}}, kHeader, 1, kNone, false},
        PlanCase{"CopyAndDelete",
                 {{"Subject", "Special", F::DeleteFromMailbox, ""},
                  {"Subject", "offer", F::CopyToDirectory, "copies/"}},
                 kHeader,
                 1,
                 kCopies,
                 true},
        // The program's file goes into the save directory even with saving off; its words are
        // split as a shell would, nothing expanded.
        PlanCase{"ExecuteProgramWithSavingOff",
                 {{"Subject", "offer", F::ExecuteProgram, "run 'a  b' \"$HOME\" c\\ d"}},
                 kHeader,
                 0,
                 {{"inbox/", {"run", "a  b", "$HOME", "c d"}}},
                 false},
        PlanCase{"ExecuteProgramThatCannotBeSplitStillSaves",
                 {{"Subject", "offer", F::ExecuteProgram, "run 'open"}},
                 kHeader,
                 1,
                 kInbox,
                 false}),
    CaseName{});

TEST(MessageFolderTest, IsTheFolderOfTheNamesTheDirectoryTextMakes) {
    const std::pair<std::string, std::string> cases[] = {
        {"./", "."},           {"mail", "."}, {"", "."},           {"/var/mail/", "/var/mail"},
        {"/var/mail", "/var"}, {"/", "/"},    {"d/sub/", "d/sub"},
    };
    for (const auto& [directory, folder] : cases) {
        EXPECT_EQ(FolderOfDirectoryText(directory), folder) << directory;
    }
}

class NamingTest : public testing::Test {
protected:
    // A complete file under a partial name in `folder`.
    std::string Partial(const std::string& folder, const std::string& bytes) {
        PartialFile file;
        EXPECT_TRUE(file.Create(folder));
        EXPECT_TRUE(file.Write(bytes));
        EXPECT_TRUE(file.Close());
        return file.path();
    }

    TempDir dir;
};

// Existing entries keep their contents; their names are passed over and their numbers used up.
TEST_F(NamingTest, NeverOverwritesAnExistingFile) {
    SettingsRecord settings = SettingsSavingInto(dir.path() + "/");
    ASSERT_TRUE(WriteFileBytes(dir.File("QL000001.txt"), "older mail"));
    fs::create_symlink(dir.File("elsewhere"), dir.File("QL000002.txt"));
    const std::string partial = Partial(dir.path(), kOffer);
    EXPECT_EQ(GiveMessageName(settings, partial, dir.path() + "/"), dir.File("QL000003.txt"));
    EXPECT_EQ(ReadFileBytes(dir.File("QL000001.txt")), "older mail");
    EXPECT_FALSE(fs::exists(dir.File("elsewhere")));
    EXPECT_EQ(ReadFileBytes(dir.File("QL000003.txt")), kOffer);
    EXPECT_EQ(settings.nextFileNumber, 4u);
}

TEST_F(NamingTest, NumberWrapsToZeroAfterTheLastOne) {
    SettingsRecord settings = SettingsSavingInto(dir.path() + "/");
    settings.nextFileNumber = 4294967295u;
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(GiveMessageName(settings, Partial(dir.path(), kOffer), dir.path() + "/"));
    }
    EXPECT_TRUE(fs::exists(dir.File("QL4294967295.txt")));
    EXPECT_TRUE(fs::exists(dir.File("QL000000.txt")));
    EXPECT_EQ(settings.nextFileNumber, 1u);
}

// A directory text without a trailing "/" is joined directly to "QL".
TEST_F(NamingTest, ADirectoryTextWithoutSlashBeginsTheName) {
    SettingsRecord settings = SettingsSavingInto(dir.File("mail"));
    const std::string partial = Partial(FolderOfDirectoryText(dir.File("mail")), kOffer);
    EXPECT_EQ(GiveMessageName(settings, partial, dir.File("mail")), dir.File("mailQL000001.txt"));
}

} // namespace
} // namespace quillon::test
