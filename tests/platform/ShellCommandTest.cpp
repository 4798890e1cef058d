#include "platform/ShellCommand.h"

#include "tests/support/EventPump.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

namespace quillon::test {
namespace {

using End = ShellCommandResult::End;

class ShellCommandTest : public testing::Test {
protected:
    // Runs `command` to its end; a result that does not come fails the test.
    ShellCommandResult Run(const std::string& command) {
        std::optional<ShellCommandResult> result;
        shell.Start(command, [&](const ShellCommandResult& r) { result = r; });
        EXPECT_TRUE(PumpUntil([&] { return result.has_value(); })) << command;
        return result.value_or(ShellCommandResult{});
    }

    ShellCommand shell;
};

struct LineCase {
    const char* command;
    End end;
    int status;
    const char* output;
    const char* error;
};

TEST_F(ShellCommandTest, KeepsTheFirstLinesAndHowTheShellEnded) {
    const LineCase cases[] = {
        {"printf 'one\\ntwo\\n'", End::Exited, 0, "one", ""},
        {"printf 'crlf\\r\\nnext\\r\\n'", End::Exited, 0, "crlf", ""},
        {"printf 'no line end'", End::Exited, 0, "no line end", ""},
        {"echo out; echo 'first problem' >&2; echo second >&2; exit 3", End::Exited, 3, "out",
         "first problem"},
        {"true", End::Exited, 0, "", ""},
        {"cat", End::Exited, 0, "", ""}, // standard input is /dev/null
        {"no-such-program-here", End::Exited, 127, "", ""},
        {"kill -TERM $$", End::Signalled, SIGTERM, "", ""},
    };
    for (const LineCase& c : cases) {
        const ShellCommandResult result = Run(c.command);
        EXPECT_EQ(result.end, c.end) << c.command;
        EXPECT_EQ(result.status, c.status) << c.command;
        EXPECT_EQ(result.firstOutputLine, c.output) << c.command;
        if (c.status != 127) {
            EXPECT_EQ(result.firstErrorLine, c.error) << c.command;
        } else {
            EXPECT_NE(result.firstErrorLine.find("no-such-program-here"), std::string::npos);
        }
    }
}

// A long first line is kept up to its limit; what follows is read and dropped, so the command
// never blocks on a full pipe.
TEST_F(ShellCommandTest, ALongOutputIsReadToItsEndAndItsFirstLineCut) {
    const ShellCommandResult result = Run("head -c 300000 /dev/zero | tr '\\0' x; echo; echo next");
    EXPECT_EQ(result.end, End::Exited);
    EXPECT_EQ(result.firstOutputLine, std::string(ShellCommand::kLineLimit, 'x'));
}

// The shell's end ends the run even when a program it left behind keeps the output open.
TEST_F(ShellCommandTest, EndsWithTheShellNotWithWhatItLeftRunning) {
    TempDir dir;
    const std::string pidFile = dir.File("pid");
    const ShellCommandResult result = Run("echo token; sleep 300 & echo $! > " + pidFile);
    EXPECT_EQ(result.firstOutputLine, "token");
    std::FILE* file = std::fopen(pidFile.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char text[32] = {};
    ASSERT_NE(std::fgets(text, sizeof text, file), nullptr);
    std::fclose(file);
    ::kill(std::stoi(text), SIGKILL); // the sleep this test started
}

TEST_F(ShellCommandTest, AKilledCommandReportsNothingAndIsGone) {
    TempDir dir;
    const std::string marker = dir.File("ran-on");
    bool reported = false;
    shell.Start("sleep 300; touch " + marker, [&](const ShellCommandResult&) { reported = true; });
    ASSERT_TRUE(shell.running());
    shell.Kill();
    EXPECT_FALSE(shell.running());
    PumpQueued();
    EXPECT_FALSE(reported);
    EXPECT_FALSE(std::filesystem::exists(marker));

    // The command is ready for the next run.
    EXPECT_EQ(Run("echo again").firstOutputLine, "again");
}

} // namespace
} // namespace quillon::test
