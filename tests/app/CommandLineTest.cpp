// The command line: parsed as the program parses it, then laid over a document's settings as
// the main frame does at start-up (only when some argument was seen).
#include "session/QLCommandLineInfo.h"
#include "session/QLDoc.h"
#include "tests/support/CaseName.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon::test {
namespace {

const std::string kStoredHost = "pop.example.org";
const std::string kStoredUser = "carol";
const std::string kStoredPassword = "s3cret";
const std::string kStoredDirectory = "/var/mail/carol/";
const std::string kStoredSuffix = ".txt";
constexpr int32_t kStoredFrequency = 15;

struct CommandLineCase {
    const char* name;
    std::vector<std::string> args; // after the program name
    bool seen = true;
    std::string host = kStoredHost;
    std::string login = kStoredUser;
    std::string password = kStoredPassword;
    std::string directory = kStoredDirectory;
    std::string suffix = kStoredSuffix;
    int32_t frequency = kStoredFrequency;
    int32_t optPolls = -1;
    int32_t remainingPolls = 0;
    bool hidden = false;
    int32_t storedPort = kPlainPort;
    SecurityMode security = SecurityMode::None;
    int32_t port = kPlainPort;
    std::string refused = std::string(); // what optRefused says; empty: nothing refused
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CommandLineCase& c, std::ostream* out) {
    *out << c.name;
}

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {
protected:
    CommandLineTest() : doc(clock) {
        SetText(doc.Settings().host, kStoredHost);
        SetText(doc.Settings().userName, kStoredUser);
        SetText(doc.Settings().password, kStoredPassword);
        SetText(doc.Settings().saveDirectory, kStoredDirectory);
        SetText(doc.Settings().fileSuffix, kStoredSuffix);
        doc.Settings().checkFrequency = kStoredFrequency;
    }

    TempStore store;
    ManualClock clock;
    QLDoc doc;
};

TEST_P(CommandLineTest, ParsesAndAppliesTheOptions) {
    const CommandLineCase& c = GetParam();
    std::vector<const char*> argv = {"quillon"};
    for (const std::string& arg : c.args) {
        argv.push_back(arg.c_str());
    }
    doc.Settings().port = c.storedPort;
    QLCommandLineInfo info;
    info.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    if (info.optSeen) {
        doc.ApplyCommandLine(info);
    }

    EXPECT_EQ(info.optSeen, c.seen);
    EXPECT_EQ(info.optHidden, c.hidden);
    EXPECT_EQ(info.optPolls, c.optPolls);
    EXPECT_EQ(GetText(doc.Settings().host), c.host);
    EXPECT_EQ(GetText(doc.Settings().userName), c.login);
    EXPECT_EQ(GetText(doc.Settings().password), c.password);
    EXPECT_EQ(GetText(doc.Settings().saveDirectory), c.directory);
    EXPECT_EQ(GetText(doc.Settings().fileSuffix), c.suffix);
    EXPECT_EQ(doc.Settings().checkFrequency, c.frequency);
    EXPECT_EQ(doc.remainingPolls(), c.remainingPolls);
    EXPECT_EQ(doc.Security().mode, c.security);
    EXPECT_EQ(doc.Settings().port, c.port);
    EXPECT_EQ(info.optRefused, c.refused);
}

const std::string k70 = std::string(35, 'a') + std::string(35, 'b');

const CommandLineCase kCases[] = {
    {.name = "NoArguments", .args = {}, .seen = false},
    {.name = "UnknownArgumentChangesNothing", .args = {"mailbox.txt"}},
    {.name = "KeywordInCapitals", .args = {"HOST:mail"}, .host = "mail"},
    {.name = "SlashPrefix", .args = {"/host:mail"}, .host = "mail"},
    {.name = "DashPrefix", .args = {"-host:mail"}, .host = "mail"},
    {.name = "MarkerValueLeavesHost", .args = {"host:!"}},
    {.name = "EmptyLogin", .args = {"login:"}, .login = ""},
    {.name = "ValueTakenUntrimmed", .args = {"login: dave "}, .login = " dave "},
    {.name = "HostCutTo60", .args = {"host:" + k70}, .host = k70.substr(0, 60)},
    {.name = "PasswordCutTo40", .args = {"password:" + k70}, .password = k70.substr(0, 40)},
    {.name = "LoginSuffixAndDirectoryCutToTheirFields",
     .args = {"login:" + k70, "extension:" + k70, "directory:/" + std::string(300, 'd')},
     .login = k70.substr(0, 60),
     .directory = "/" + std::string(259, 'd'),
     .suffix = k70.substr(0, 40)},
    {.name = "DirectoryAndSuffixExactlyAsTyped",
     .args = {"directory:/home/carol/Mail", "extension:eml"},
     .directory = "/home/carol/Mail",
     .suffix = "eml"},
    {.name = "FreqNotANumberIsZero", .args = {"freq:abc"}, .frequency = 0},
    {.name = "FreqMinusOneLeavesFrequency", .args = {"freq:-1"}, .frequency = kStoredFrequency},
    {.name = "FreqWithSpaceAndTrailingText", .args = {"freq: 7min"}, .frequency = 7},
    {.name = "PollsTwo", .args = {"polls:2"}, .optPolls = 2, .remainingPolls = 2},
    {.name = "PollsInfinite", .args = {"polls:infinite"}, .optPolls = 0},
    {.name = "PollsInfiniteInCapitals", .args = {"POLLS:INFINITE"}, .optPolls = 0},
    {.name = "PollsInfiniteMixedCase", .args = {"polls:InFiniTe"}, .optPolls = 0},
    {.name = "PollsInfinitePrefixIsANumber", .args = {"polls:infinitely"}, .optPolls = 0},
    {.name = "PollsZero", .args = {"polls:0"}, .optPolls = 0},
    {.name = "PollsMinusOneAsIfNotGiven", .args = {"polls:-1"}, .optPolls = -1},
    {.name = "PollsNegativeMeansNoLimit",
     .args = {"polls:-7"},
     .optPolls = -7,
     .remainingPolls = -7},
    {.name = "PollsNotANumber", .args = {"polls:xyz"}, .optPolls = 0},
    {.name = "Hidden", .args = {"hidden"}, .hidden = true},
    {.name = "HiddenxCountsAsHidden", .args = {"hiddenx"}, .hidden = true},
    {.name = "LaterValueWins", .args = {"host:a", "host:b"}, .host = "b"},
    {.name = "UnattendedRun",
     .args = {"hidden", "polls:1", "host:127.0.0.1", "login:dave", "password:pw", "freq:0"},
     .host = "127.0.0.1",
     .login = "dave",
     .password = "pw",
     .frequency = 0,
     .optPolls = 1,
     .remainingPolls = 1,
     .hidden = true},
    // A new mode without a port moves a usual port to the new mode's usual one.
    {.name = "SecurityPop3sMovesPort110",
     .args = {"security:pop3s"},
     .security = SecurityMode::Pop3s,
     .port = 995},
    {.name = "SecurityInCapitals", .args = {"SECURITY:STLS"}, .security = SecurityMode::Stls},
    {.name = "SecurityNoneMovesPort995", .args = {"security:none"}, .storedPort = 995, .port = 110},
    {.name = "SecurityKeepsAPortOfTheUsersOwn",
     .args = {"security:pop3s"},
     .storedPort = 1110,
     .security = SecurityMode::Pop3s,
     .port = 1110},
    {.name = "SecurityWithItsPort",
     .args = {"port:1995", "-security:pop3s"},
     .security = SecurityMode::Pop3s,
     .port = 1995},
    {.name = "PortReadAsTheOtherNumbers", .args = {"port: 2110"}, .port = 2110},
    {.name = "MarkersLeaveTheSettings",
     .args = {"security:!", "port:!"},
     .storedPort = 995,
     .port = 995},
    {.name = "SecurityOfAnotherWordIsRefused",
     .args = {"security:tls"},
     .refused = "security:tls: the connection security is none, stls or pop3s"},
    {.name = "EmptySecurityIsRefused",
     .args = {"security:"},
     .refused = "security:: the connection security is none, stls or pop3s"},
    {.name = "PortZeroIsRefused",
     .args = {"port:0"},
     .refused = "port:0: the port is a number from 1 to 65535"},
    {.name = "PortAbove65535IsRefused",
     .args = {"port:65536"},
     .refused = "port:65536: the port is a number from 1 to 65535"},
    {.name = "PortNotANumberIsRefused",
     .args = {"port:pop3s"},
     .refused = "port:pop3s: the port is a number from 1 to 65535"},
    {.name = "TheFirstRefusalIsTold",
     .args = {"port:-1", "security:x", "port:110"},
     .refused = "port:-1: the port is a number from 1 to 65535"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest, testing::ValuesIn(kCases), CaseName{});

} // namespace
} // namespace quillon::test
