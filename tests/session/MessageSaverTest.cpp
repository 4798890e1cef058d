#include "session/MessageSaver.h"

#include "tests/support/CaseName.h"
#include "tests/support/EventPump.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace quillon::test {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

SettingsRecord SettingsSavingInto(const std::string& directory) {
    SettingsRecord settings;
    SetText(settings.saveDirectory, directory);
    return settings;
}

void AddFilter(SettingsRecord& settings, const char* field, const char* contents,
               FilterAction action, const std::string& target = "") {
    FilterRule& rule = settings.filters[settings.filterCount++];
    SetText(rule.fieldName, field);
    SetText(rule.contents, contents);
    rule.action = static_cast<int32_t>(action);
    SetText(rule.target, target);
}

// The names of the files in a folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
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

class SaverTest : public testing::Test {
protected:
    std::string Folder(const std::string& name) {
        const std::string path = dir.File(name);
        fs::create_directories(path);
        return path + "/";
    }

    TempDir dir;
};

// Files are numbered on, and each holds the message exactly as its sender wrote it.
TEST_F(SaverTest, SavesEachMessageUnderTheNextNumberWithItsExactBytes) {
    SettingsRecord settings = SettingsSavingInto(Folder("in"));
    const std::string bodies[] = {"A: 1\r\n\r\n..dotted\r\n.\r\n", ".\r\n",
                                  "B: \0\r\n\r\nnul\0byte\r\n.\r\n"s};
    for (const std::string& body : bodies) {
        const MessageHandling handling = ProcessRetrievedMessage(settings, body);
        EXPECT_TRUE(handling.saved);
        EXPECT_FALSE(handling.deleteRequested);
    }
    EXPECT_EQ(FilesIn(dir.File("in")),
              (std::vector<std::string>{"QL000001.txt", "QL000002.txt", "QL000003.txt"}));
    EXPECT_EQ(ReadFileBytes(dir.File("in/QL000001.txt")), "A: 1\r\n\r\n.dotted\r\n");
    EXPECT_EQ(ReadFileBytes(dir.File("in/QL000002.txt")), "");
    EXPECT_EQ(ReadFileBytes(dir.File("in/QL000003.txt")), "B: \0\r\n\r\nnul\0byte\r\n"s);
    EXPECT_EQ(settings.nextFileNumber, 4u);
}

struct FilterCase {
    const char* name;
    std::vector<std::tuple<const char*, const char*, FilterAction, const char*>> filters;
    std::string message;
    int saveIntoDirectory;
    std::vector<std::string> inbox;  // files in the save directory afterwards
    std::vector<std::string> copies; // files in "copies"
    std::vector<std::string> more;   // files in "more"
    bool deleteRequested;
};

void PrintTo(const FilterCase& c, std::ostream* out) {
    *out << c.name;
}

class FilterCases : public SaverTest, public testing::WithParamInterface<FilterCase> {};

TEST_P(FilterCases, RunsTheActionsOfEveryMatchingFilter) {
    const FilterCase& c = GetParam();
    SettingsRecord settings = SettingsSavingInto(Folder("inbox"));
    settings.saveIntoDirectory = c.saveIntoDirectory;
    const std::string copies = Folder("copies");
    const std::string more = Folder("more");
    for (const auto& [field, contents, action, target] : c.filters) {
        const std::string folder = std::string(target) == "copies" ? copies : more;
        AddFilter(settings, field, contents, action, folder);
    }
    const MessageHandling handling = ProcessRetrievedMessage(settings, c.message + ".\r\n");
    EXPECT_TRUE(handling.saved);
    EXPECT_EQ(handling.deleteRequested, c.deleteRequested);
    EXPECT_EQ(FilesIn(dir.File("inbox")), c.inbox);
    EXPECT_EQ(FilesIn(dir.File("copies")), c.copies);
    EXPECT_EQ(FilesIn(dir.File("more")), c.more);
    for (const std::string& name : c.copies) {
        EXPECT_EQ(ReadFileBytes(copies + name), c.message);
    }
}

using F = FilterAction;
const std::vector<std::string> kNone;
const std::vector<std::string> kFirst = {"QL000001.txt"};

INSTANTIATE_TEST_SUITE_P(
    Filters, FilterCases,
    testing::Values(FilterCase{"NoFilters", {}, kOffer, 1, kFirst, kNone, kNone, false},
                    FilterCase{"NoFiltersSavingOff", {}, kOffer, 0, kNone, kNone, kNone, false},
                    FilterCase{"CopyInsteadOfSave",
                               {{"Subject", "offer", F::CopyToDirectory, "copies"}},
                               kOffer,
                               1,
                               kNone,
                               kFirst,
                               kNone,
                               false},
                    FilterCase{"NameCaseCounts",
                               {{"subject", "offer", F::CopyToDirectory, "copies"}},
                               kOffer,
                               1,
                               kFirst,
                               kNone,
                               kNone,
                               false},
                    FilterCase{"ContentsCaseCounts",
                               {{"Subject", "OFFER", F::CopyToDirectory, "copies"}},
                               kOffer,
                               1,
                               kFirst,
                               kNone,
                               kNone,
                               false},
                    FilterCase{"EmptyContentsMatchesAValue",
                               {{"Subject", "", F::CopyToDirectory, "copies"}},
                               kOffer,
                               1,
                               kNone,
                               kFirst,
                               kNone,
                               false},
                    FilterCase{"EmptyContentsSkipsAnEmptyValue",
                               {{"Subject", "", F::CopyToDirectory, "copies"}},
                               "Subject:\r\n\r\nx\r\n",
                               1,
                               kFirst,
                               kNone,
                               kNone,
                               false},
                    FilterCase{"OnlyTheFirstOccurrenceIsTested",
                               {{"Subject", "offer", F::CopyToDirectory, "copies"}},
                               "Subject: hello\r\n" + kOffer,
                               1,
                               kFirst,
                               kNone,
                               kNone,
                               false},
                    FilterCase{"SpaceBeforeColon",
                               {{"Subject", "offer", F::CopyToDirectory, "copies"}},
                               "Subject : Special offer\r\n\r\n",
                               1,
                               kFirst,
                               kNone,
                               kNone,
                               false},
                    FilterCase{"TwoCopiesNumberedOn",
                               {{"Subject", "offer", F::CopyToDirectory, "copies"},
                                {"From", "example", F::CopyToDirectory, "more"}},
                               kOffer,
                               1,
                               kNone,
                               kFirst,
                               {"QL000002.txt"},
                               false},
                    FilterCase{"DeleteAloneSavesNothing",
                               {{"Subject", "offer", F::DeleteFromMailbox, ""}},
                               kOffer,
                               1,
                               kNone,
                               kNone,
                               kNone,
                               true},
                    FilterCase{"IgnoreSavesNothing",
                               {{"Subject", "offer", F::Ignore, ""}},
                               kOffer,
                               1,
                               kNone,
                               kNone,
                               kNone,
                               false},
                    FilterCase{"CopyAndDelete",
                               {{"Subject", "Special", F::DeleteFromMailbox, ""},
                                {"Subject", "offer", F::CopyToDirectory, "copies"}},
                               kOffer,
                               1,
                               kNone,
                               kFirst,
                               kNone,
                               true}),
    CaseName{});

// Existing files keep their contents; their names are passed over and their numbers used up.
TEST_F(SaverTest, NeverOverwritesAnExistingFile) {
    SettingsRecord settings = SettingsSavingInto(Folder("in"));
    ASSERT_TRUE(WriteFileBytes(dir.File("in/QL000001.txt"), "older mail"));
    ASSERT_TRUE(WriteFileBytes(dir.File("in/QL000002.txt"), "other"));
    EXPECT_TRUE(ProcessRetrievedMessage(settings, kOffer + ".\r\n").saved);
    EXPECT_EQ(ReadFileBytes(dir.File("in/QL000001.txt")), "older mail");
    EXPECT_EQ(ReadFileBytes(dir.File("in/QL000002.txt")), "other");
    EXPECT_EQ(ReadFileBytes(dir.File("in/QL000003.txt")), kOffer);
    EXPECT_EQ(settings.nextFileNumber, 4u);
}

TEST_F(SaverTest, NumberWrapsToZeroAfterTheLastOne) {
    SettingsRecord settings = SettingsSavingInto(Folder("in"));
    settings.nextFileNumber = 4294967295u;
    ProcessRetrievedMessage(settings, kOffer + ".\r\n");
    ProcessRetrievedMessage(settings, kOffer + ".\r\n");
    EXPECT_EQ(FilesIn(dir.File("in")),
              (std::vector<std::string>{"QL000000.txt", "QL4294967295.txt"}));
    EXPECT_EQ(settings.nextFileNumber, 1u);
}

TEST_F(SaverTest, MessageThatCannotBeWrittenIsNotSaved) {
    SettingsRecord settings = SettingsSavingInto(dir.File("missing") + "/");
    AddFilter(settings, "Subject", "offer", F::DeleteFromMailbox);
    AddFilter(settings, "Subject", "offer", F::CopyToDirectory, dir.File("missing too/"));
    const MessageHandling handling = ProcessRetrievedMessage(settings, kOffer + ".\r\n");
    EXPECT_FALSE(handling.saved);
    EXPECT_TRUE(handling.deleteRequested);
    EXPECT_EQ(settings.nextFileNumber, 2u); // the number is used up all the same

    SettingsRecord plain = SettingsSavingInto(dir.File("missing") + "/");
    EXPECT_FALSE(ProcessRetrievedMessage(plain, kOffer + ".\r\n").saved);
}

// The program gets the target's words, unexpanded, and the saved file's name as one more
// argument, even when that name holds a space; the file is complete when it starts.
TEST_F(SaverTest, ExecuteProgramStartsTargetWithTheSavedFile) {
    const std::string script = dir.File("run.sh");
    ASSERT_TRUE(WriteFileBytes(script, "#!/bin/sh\n"
                                       "out=$(dirname \"$0\")\n"
                                       "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > "
                                       "\"$out/args.tmp\"\n"
                                       "for last; do :; done\n"
                                       "cat \"$last\" > \"$out/seen.tmp\"\n"
                                       "mv \"$out/seen.tmp\" \"$out/seen.txt\"\n"
                                       "mv \"$out/args.tmp\" \"$out/args.txt\"\n"));
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);

    SettingsRecord settings = SettingsSavingInto(Folder("saved mail"));
    settings.saveIntoDirectory = 0; // the program's file is written all the same
    AddFilter(settings, "Subject", "offer", F::ExecuteProgram, script + " 'a  b' \"$HOME\" c\\ d");
    const MessageHandling handling = ProcessRetrievedMessage(settings, kOffer + ".\r\n");
    EXPECT_TRUE(handling.saved);

    ASSERT_TRUE(PumpUntil([&] { return fs::exists(dir.File("args.txt")); }));
    const std::string saved = dir.File("saved mail/QL000001.txt");
    EXPECT_EQ(ReadFileBytes(dir.File("args.txt")), "[a  b]\n[$HOME]\n[c d]\n[" + saved + "]\n");
    EXPECT_EQ(ReadFileBytes(dir.File("seen.txt")), kOffer);
    EXPECT_EQ(ReadFileBytes(saved), kOffer);
}

// A file that could not be written is handed to no program, and the message counts as not saved.
TEST_F(SaverTest, ExecuteProgramStartsNothingWhenTheFileCannotBeWritten) {
    const std::string script = dir.File("log.sh");
    ASSERT_TRUE(WriteFileBytes(script, "#!/bin/sh\n"
                                       "for last; do :; done\n"
                                       "echo \"$last\" >> \"$(dirname \"$0\")/started.log\"\n"));
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    const std::string missing = dir.File("later") + "/";
    SettingsRecord settings = SettingsSavingInto(missing);
    AddFilter(settings, "Subject", "offer", F::ExecuteProgram, script);

    EXPECT_FALSE(ProcessRetrievedMessage(settings, kOffer + ".\r\n").saved);

    // The same filter once the folder exists: only this start reaches the log.
    fs::create_directories(missing);
    EXPECT_TRUE(ProcessRetrievedMessage(settings, kOffer + ".\r\n").saved);
    const std::string log = dir.File("started.log");
    ASSERT_TRUE(PumpUntil([&] { return ReadFileBytes(log).ends_with("\n"); }));
    EXPECT_EQ(ReadFileBytes(log), missing + "QL000002.txt\n");
}

} // namespace
} // namespace quillon::test
