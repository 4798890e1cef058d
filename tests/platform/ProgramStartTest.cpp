#include "platform/ProgramStart.h"

#include "tests/support/EventPump.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>

namespace quillon::test {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

struct SplitCase {
    const char* text;
    std::optional<Words> words;
};

TEST(SplitCommandWordsTest, SplitsAsAShellDoesWithoutExpanding) {
    const SplitCase cases[] = {
        {"", Words{}},
        {"  \t ", Words{}},
        {"prog", Words{"prog"}},
        {"  prog   a\tb\nc  ", Words{"prog", "a", "b", "c"}},
        {"prog 'a b' \"c d\"", Words{"prog", "a b", "c d"}},
        {"prog '' \"\"", Words{"prog", "", ""}},
        {"prog a'b'\"c\"d", Words{"prog", "abcd"}},
        {"prog a\\ b \\'x\\\" \\\\", Words{"prog", "a b", "'x\"", "\\"}},
        {"prog 'a\\b' \"\\a \\$ \\\" \\\\ \\`\"", Words{"prog", "a\\b", "\\a $ \" \\ `"}},
        {"prog a\\\nb \"c\\\nd\"", Words{"prog", "ab", "cd"}},
        {"prog $HOME ~ *.txt `x` $(y) a;b|c>d #e",
         Words{"prog", "$HOME", "~", "*.txt", "`x`", "$(y)", "a;b|c>d", "#e"}},
        {"prog 'single\"inside' \"double'inside\"",
         Words{"prog", "single\"inside", "double'inside"}},
        {"prog trailing\\", Words{"prog", "trailing\\"}},
        {"prog 'open", std::nullopt},
        {"prog \"open", std::nullopt},
        {"prog \"open\\\"", std::nullopt},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitCommandWords(c.text), c.words);
    }
}

// Once a child has ended and been reaped, its process entry is gone.
bool Reaped(pid_t pid) {
    return !fs::exists("/proc/" + std::to_string(pid));
}

TEST(StartProgramTest, StartsWithTheArgumentsAndReapsTheProgram) {
    TempDir dir;
    const std::string script = dir.File("record.sh");
    ASSERT_TRUE(WriteFileBytes(script,
                               "#!/bin/sh\n"
                               "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > "
                               "\"$(dirname \"$0\")/args.tmp\"\n"
                               "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args\"\n"));
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);

    const std::optional<pid_t> pid = StartProgram({script, "one two", "", "*"});
    ASSERT_TRUE(pid);
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(dir.File("args")); }));
    EXPECT_EQ(ReadFileBytes(dir.File("args")), "[one two]\n[]\n[*]\n");
    EXPECT_TRUE(PumpUntil([&] { return Reaped(*pid); }));

    struct sigaction current {};
    sigaction(SIGCHLD, nullptr, &current);
    EXPECT_NE(current.sa_handler, SIG_IGN); // reaping does not rely on ignoring SIGCHLD
}

TEST(StartProgramTest, FindsProgramsOnThePath) {
    const std::optional<pid_t> pid = StartProgram({"true"});
    ASSERT_TRUE(pid);
    EXPECT_TRUE(PumpUntil([&] { return Reaped(*pid); }));
}

TEST(StartProgramTest, ProgramThatCannotStartIsReported) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("plain.txt"), "not a program"));
    EXPECT_FALSE(StartProgram({dir.File("missing")}));
    EXPECT_FALSE(StartProgram({dir.File("plain.txt")})); // not executable
    EXPECT_FALSE(StartProgram({"quillon-no-such-program-anywhere"}));
    EXPECT_FALSE(StartProgram({}));
}

} // namespace
} // namespace quillon::test
