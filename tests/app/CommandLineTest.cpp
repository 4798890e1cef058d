// The command line: parsed as the program parses it, then laid over a document's settings as
// the main frame does at start-up (only when some argument was seen); and what it settles before
// anything starts: usage, version, refused options, the password file.
#include "app/CommandLineScreen.h"
#include "session/QLCommandLineInfo.h"
#include "session/QLDoc.h"
#include "tests/platform/ScopedProcessState.h"
#include "tests/support/CaseName.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quillon::test {
namespace {

// What the document holds before the options are applied. The cases use these as their default
// expectations, so an option that changes a setting it should leave alone fails its case.
const std::string kStoredHost = "pop.example.org";
const std::string kStoredUser = "carol";
const std::string kStoredPassword = "s3cret";
const std::string kStoredDirectory = "/var/mail/carol/";
const std::string kStoredSuffix = ".txt";
constexpr int32_t kStoredFrequency = 15;
const std::string kStoredCertificates = "/etc/quillon/ca.pem";

// One command line and the full state expected after it. The defaults describe arguments that
// change nothing, so a case names only what differs, while the test still checks every
// expectation. The cases use designated initializers, which C++ requires in declaration order;
// moving a member here can stop them from compiling.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> args; // after the program name
    bool seen = true;
    std::string host = kStoredHost;
    std::string login = kStoredUser;
    std::string password = kStoredPassword;                // what the record keeps
    // A password from the command line appears here and leaves the record alone: password:pw
    // expects "pw" here and still the stored password in the record. No value means that the run
    // has no password of its own, as after password:!, which is different from an empty password.
    std::optional<std::string> runPassword = std::nullopt; // what this run logs in with
    std::string directory = kStoredDirectory;
    std::string suffix = kStoredSuffix;
    int32_t frequency = kStoredFrequency;
    // What the parser reports: -1 when no polls option was given, and 0 for polls:infinite as well
    // as for text that is not a number.
    int32_t optPolls = -1;
    // What the document makes of optPolls: polls:2 gives 2 and polls:-7 gives -7, while polls:0
    // and a missing option both leave 0.
    int32_t remainingPolls = 0;
    bool hidden = false;
    // An input, not an expectation: the port in the record before the options are applied. The
    // expected port afterwards is `port`.
    int32_t storedPort = kPlainPort;
    SecurityMode security = SecurityMode::None;
    int32_t port = kPlainPort;
    std::string certificates = kStoredCertificates;
    bool notify = true;
    std::string refused = std::string(); // what optRefused says; empty: nothing refused
    // Has no value when no keyring option was given, when its word was refused, and when a later
    // keyring:! took back an earlier keyring:on.
    std::optional<bool> keyring = std::nullopt;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CommandLineCase& c, std::ostream* out) {
    *out << c.name;
}

// Gives each case a document of its own with known settings, so that no case sees what another one
// changed.
class CommandLineTest : public testing::TestWithParam<CommandLineCase> {
protected:
    // Writes the known values straight into the document's settings in memory; nothing is saved to
    // the store here. The port is missing from this list because it comes from the case and is set
    // in the test body.
    CommandLineTest() : doc(clock, store) {
        SetText(doc.Settings().host, kStoredHost);
        SetText(doc.Settings().userName, kStoredUser);
        SetText(doc.Settings().password, kStoredPassword);
        SetText(doc.Settings().saveDirectory, kStoredDirectory);
        SetText(doc.Settings().fileSuffix, kStoredSuffix);
        doc.Settings().checkFrequency = kStoredFrequency;
        doc.Security().trustedCertificates = kStoredCertificates;
    }

    // Members are constructed in declaration order and destroyed in reverse. `doc` is built from
    // `clock` and `store`, so it has to stay below both.
    TempStore store;
    ManualClock clock;
    QLDoc doc;
};

// Parses and applies in two separate steps, so a case can expect different things of each. For
// polls:-1 the parser reports -1 while the document's count stays 0.
TEST_P(CommandLineTest, ParsesAndAppliesTheOptions) {
    const CommandLineCase& c = GetParam();
    // The program name takes index 0, as in main. The other pointers refer to the strings of the
    // case itself, which outlive the parse.
    std::vector<const char*> argv = {"quillon"};
    for (const std::string& arg : c.args) {
        argv.push_back(arg.c_str());
    }
    // Has to be set before the options are applied, because a new security mode looks at the
    // stored port. With security:pop3s a stored 110 becomes 995, while a stored 1110 stays.
    doc.Settings().port = c.storedPort;
    QLCommandLineInfo info;
    info.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    // Without arguments the document is not touched at all, so NoArguments checks that the
    // fixture's values are still in place.
    if (info.optSeen) {
        doc.ApplyCommandLine(info);
    }

    EXPECT_EQ(info.optSeen, c.seen);
    EXPECT_EQ(info.optHidden, c.hidden);
    EXPECT_EQ(info.optPolls, c.optPolls);
    // GetText ends at the first zero byte, so for a cut value this compares exactly the characters
    // that were kept.
    EXPECT_EQ(GetText(doc.Settings().host), c.host);
    EXPECT_EQ(GetText(doc.Settings().userName), c.login);
    EXPECT_EQ(GetText(doc.Settings().password), c.password);
    // Compares optionals, so an absent run password and an empty one are not equal.
    EXPECT_EQ(doc.runPassword(), c.runPassword);
    EXPECT_EQ(GetText(doc.Settings().saveDirectory), c.directory);
    EXPECT_EQ(GetText(doc.Settings().fileSuffix), c.suffix);
    EXPECT_EQ(doc.Settings().checkFrequency, c.frequency);
    EXPECT_EQ(doc.remainingPolls(), c.remainingPolls);
    EXPECT_EQ(doc.Security().mode, c.security);
    EXPECT_EQ(doc.Settings().port, c.port);
    EXPECT_EQ(doc.Security().trustedCertificates, c.certificates);
    EXPECT_EQ(doc.notifyNewMail(), c.notify);
    // A refused option is recorded in `info` and does not stop the parse; the checks above show
    // that the refused word changed no setting.
    EXPECT_EQ(info.optRefused, c.refused);
    EXPECT_EQ(info.optKeyring, c.keyring);
}

// Longer than the limits of 60 and 40 that it is used against. The two letters show which end was
// cut: the first 60 characters are 35 a's and 25 b's, the first 40 are 35 a's and 5 b's.
const std::string k70 = std::string(35, 'a') + std::string(35, 'b');

// A value of "!" is the marker that leaves a setting as it is. Texts are cut to their field: "/"
// and 300 d's become "/" and 259 d's, 260 characters in all. When an option is repeated the later
// value wins, but of several refusals the first is reported. The strings used here are copied
// while the file's globals are initialized, in order of definition, so k70 and the kStored values
// have to stay above this table.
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
    {.name = "PasswordCutTo40", .args = {"password:" + k70}, .runPassword = k70.substr(0, 40)},
    {.name = "PasswordOfTheMarkerLeavesTheStoredOne", .args = {"password:!"}},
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
     .runPassword = "pw",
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
    {.name = "KeyringOn", .args = {"keyring:on"}, .keyring = true},
    {.name = "KeyringOffInCapitals", .args = {"KEYRING:OFF"}, .keyring = false},
    {.name = "KeyringMarkerLeavesIt", .args = {"keyring:on", "keyring:!"}},
    {.name = "KeyringOfAnotherWordIsRefused",
     .args = {"keyring:yes"},
     .refused = "keyring:yes: the keyring is on or off"},
    {.name = "TheFirstRefusalIsTold",
     .args = {"port:-1", "security:x", "port:110"},
     .refused = "port:-1: the port is a number from 1 to 65535"},
    {.name = "CertsNamesTheTrustedFile",
     .args = {"CERTS:/home/carol/ca dir/mail.pem"},
     .certificates = "/home/carol/ca dir/mail.pem"},
    {.name = "CertsAloneNamesNone", .args = {"certs:"}, .certificates = ""},
    {.name = "CertsMarkerLeavesTheFile", .args = {"certs:!"}},
    {.name = "NotifyOff", .args = {"notify:off"}, .notify = false},
    {.name = "NotifyLaterOnWins", .args = {"notify:OFF", "-notify:On"}, .notify = true},
    {.name = "NotifyMarkerLeavesIt", .args = {"notify:off", "notify:!"}},
    {.name = "NotifyOfAnotherWordIsRefused",
     .args = {"notify:yes"},
     .refused = "notify:yes: new-mail notices are on or off"},
};

// googletest requires the names made by the last argument to be distinct within the suite and to
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest, testing::ValuesIn(kCases), CaseName{});

// Parses without applying anything to a document. Callers pass temporary lists, so the result is
// used after the strings that argv pointed to are gone.
QLCommandLineInfo Parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"quillon"};
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    QLCommandLineInfo info;
    info.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    return info;
}

// The expected parse result for options that begin with two dashes. As above, the defaults stand
// for an option that was not given.
struct ScriptOptionCase {
    const char* name;
    std::vector<std::string> args;
    bool help = false;
    bool version = false;
    bool checkNow = false;
    bool verbose = false;
    // Tells an option that was not given (no value) from --password-file= with nothing behind it
    // (an empty name).
    std::optional<std::string> passwordFile = std::nullopt;
    // The first unknown option exactly as typed, dashes included; empty when all were known.
    std::string unknown = "";
    // "!" is what the parser leaves when no host was given, the same text that a user types to
    // leave the host as it is.
    std::string host = "!";
    bool hidden = false;
};

// googletest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// ScriptOptionCase.
void PrintTo(const ScriptOptionCase& c, std::ostream* out) {
    *out << c.name;
}

// Needs no document or store, since only the result of the parse is checked.
class ScriptOptionTest : public testing::TestWithParam<ScriptOptionCase> {};

TEST_P(ScriptOptionTest, TwoDashesMakeAnOptionForScripts) {
    const ScriptOptionCase& c = GetParam();
    const QLCommandLineInfo info = Parse(c.args);

    // Each case has at least one argument, and even an unknown option counts as seen.
    EXPECT_TRUE(info.optSeen);
    EXPECT_EQ(info.optHelp, c.help);
    EXPECT_EQ(info.optVersion, c.version);
    EXPECT_EQ(info.optCheckNow, c.checkNow);
    EXPECT_EQ(info.optVerbose, c.verbose);
    EXPECT_EQ(info.optPasswordFile, c.passwordFile);
    EXPECT_EQ(info.unknownOption, c.unknown);
    EXPECT_EQ(info.optHost, c.host);
    EXPECT_EQ(info.optHidden, c.hidden);
}

// Two dashes make the difference: -help is an ordinary settings argument and switches nothing on.
// These names are matched with their case, unlike the settings' names, so --Check-Now is unknown.
// --password-file without "=" is also unknown to the parser; the message saying that it needs a
// file comes later, from ScreenCommandLine.
const ScriptOptionCase kScriptOptionCases[] = {
    {.name = "CheckNowCombinesWithTheSettings",
     .args = {"hidden", "host:mail", "--check-now"},
     .checkNow = true,
     .host = "mail",
     .hidden = true},
    {.name = "EverySwitch",
     .args = {"--verbose", "--version", "--help", "--check-now"},
     .help = true,
     .version = true,
     .checkNow = true,
     .verbose = true},
    {.name = "PasswordFile", .args = {"--password-file=/run/pw"}, .passwordFile = "/run/pw"},
    {.name = "LaterPasswordFileWins",
     .args = {"--password-file=a", "--password-file=b"},
     .passwordFile = "b"},
    {.name = "PasswordFileNamedEmpty", .args = {"--password-file="}, .passwordFile = ""},
    {.name = "OneDashIsASettingsArgumentAsBefore", .args = {"-help", "-check-now", "/version"}},
    {.name = "SpelledExactly", .args = {"--Check-Now"}, .unknown = "--Check-Now"},
    {.name = "FirstUnknownIsKept", .args = {"--colour", "--quiet"}, .unknown = "--colour"},
    {.name = "SettingWithTwoDashesIsUnknown", .args = {"--host:mail"}, .unknown = "--host:mail"},
    {.name = "PasswordFileWithoutItsFile",
     .args = {"--password-file"},
     .unknown = "--password-file"},
    {.name = "TwoDashesAlone", .args = {"--"}, .unknown = "--"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScriptOptionTest, testing::ValuesIn(kScriptOptionCases),
                         CaseName{});

// The cases fill this by position, so the order of the members is part of every case. A new member
// belongs at the end and needs a default, as the last two have.
struct ScreenCase {
    const char* name;
    std::vector<std::string> args; // "{file}" stands for the test's password file
    // With no value, no file is written and {file} names a path where nothing exists. An empty
    // text still writes a file, one without a first line to read.
    std::optional<std::string> fileText;
    std::optional<int> exitStatus; // none: the program goes on to start
    // The whole expected output with its line feed; {file} is replaced here too, because messages
    // name the path.
    std::string standardError;
    // No value means that no password was taken from a file. An empty file gives an empty password
    // instead.
    std::optional<std::string> passwordFromFile = std::nullopt;
    mode_t fileMode = 0600;
};

void PrintTo(const ScreenCase& c, std::ostream* out) {
    *out << c.name;
}

// Replaces only the first "{file}", whose length is the 6 below; a text without it comes back
// unchanged.
std::string WithFile(std::string text, const std::string& file) {
    if (const std::size_t at = text.find("{file}"); at != std::string::npos) {
        text.replace(at, 6, file);
    }
    return text;
}

class ScreenTest : public testing::TestWithParam<ScreenCase> {
protected:
    // Clears both variables, so that the outcome of the profile cases does not depend on the
    // environment the tests are started from.
    ScreenTest() {
        // A profile is refused while these name the store (see below).
        env.Set("QUILLON_REGISTRY", nullptr);
        env.Set("QUILLON_SETTINGS_KEY_FILE", nullptr);
    }

    EnvOverride env;
    TempDir dir;
};

// Runs the check that comes before start-up. A case expects either an early end with its status
// and message, or no end at all, which lets the program go on.
TEST_P(ScreenTest, SettlesWhatTheCommandLineCanSettleAlone) {
    const ScreenCase& c = GetParam();
    const std::string file = dir.File("password");
    if (c.fileText) {
        ASSERT_TRUE(WriteFileBytes(file, *c.fileText));
        // The mode a file is created with depends on the umask, whereas chmod sets it exactly. The
        // cases for 0640 and 0602 need that.
        ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
    }
    // The path of the password file is known only at run time, so it is put into the arguments
    // here and not in the table.
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        args.push_back(WithFile(arg, file));
    }
    QLCommandLineInfo info = Parse(args);

    const std::optional<EarlyEnd> end = ScreenCommandLine(info);

    // Has to be an ASSERT: the block below reads *c.exitStatus whenever there is an end, and that
    // needs a value in the case.
    ASSERT_EQ(end.has_value(), c.exitStatus.has_value());
    if (end) {
        EXPECT_EQ(end->exitStatus, *c.exitStatus);
        EXPECT_EQ(end->standardError, WithFile(c.standardError, file));
        EXPECT_EQ(end->standardOutput, "");
    }
    // ScreenCommandLine puts the password it read into `info`, which is why `info` is not const.
    // This is checked for refused files too, where no password may be left behind.
    EXPECT_EQ(info.passwordFromFile, c.passwordFromFile);
}

// Status 64 goes with options that are unknown, incomplete or malformed, 78 with values and files
// that cannot be used. An unknown option is reported even when --help comes before it. The first
// line of a password file ends at the line feed, and a carriage return right before that is
// dropped: "s3cret\r\n" gives "s3cret", while one inside the line is refused. Only the login that
// finally counts is checked for line breaks, so a later one without them clears the earlier.
const ScreenCase kScreenCases[] = {
    {"UnknownOption", {"hidden", "--bogus"}, {}, 64, "quillon: unknown option --bogus\n"},
    {"UnknownOptionBeforeHelp", {"--help", "--bogus"}, {}, 64, "quillon: unknown option --bogus\n"},
    {"PasswordFileWithoutItsFile",
     {"--password-file"},
     {},
     64,
     "quillon: --password-file needs its file: --password-file=FILE\n"},
    {"CarriageReturnInTheUserName",
     {"login:carol\rDELE 1"},
     {},
     78,
     "quillon: the user name of login: holds a line break\n"},
    {"LineFeedInThePassword",
     {"password:pw\nDELE 1"},
     {},
     78,
     "quillon: the password of password: holds a line break\n"},
    {"LaterLoginWithoutLineBreakIsUsed", {"login:a\nb", "login:carol"}, {}, {}, ""},
    {"PasswordFileFirstLine", {"--password-file={file}"}, "s3cret\r\nsecond\n", {}, "", "s3cret"},
    {"PasswordFileWithoutLineEnd", {"--password-file={file}"}, "s3cret", {}, "", "s3cret"},
    {"PasswordFileEmpty", {"--password-file={file}"}, "", {}, "", ""},
    {"PasswordFileOfTheMarker", {"--password-file={file}"}, "!\n", {}, "", "!"},
    {"CarriageReturnInThePasswordFile",
     {"--password-file={file}"},
     "s3c\rret\n",
     78,
     "quillon: the first line of the password file {file} holds a carriage return\n"},
    // Another user who may read the file knows the password; one who may write it chooses it.
    {"PasswordFileOthersMayRead",
     {"--password-file={file}"},
     "s3cret\n",
     78,
     "quillon: The password file {file} is not safe: other users may read it (mode 0640)\n",
     {},
     0640},
    {"PasswordFileOthersMayWrite",
     {"--password-file={file}"},
     "s3cret\n",
     78,
     "quillon: The password file {file} is not safe: other users may change it (mode 0602)\n",
     {},
     0602},
    {"ProfileWithoutItsName",
     {"--profile"},
     {},
     64,
     "quillon: --profile needs its name: --profile=NAME\n"},
    {"ProfileThatIsAPath",
     {"--profile=../work"},
     {},
     64,
     "quillon: --profile=../work: a profile name is letters, digits, '-', '_' and '.', and does "
     "not begin with '.'\n"},
    {"EmptyProfile",
     {"--profile=work", "--profile="},
     {},
     64,
     "quillon: --profile=: a profile name is letters, digits, '-', '_' and '.', and does not "
     "begin with '.'\n"},
    {"Profile", {"--profile=home-2"}, {}, {}, ""},
    {"MissingPasswordFile",
     {"--password-file={file}"},
     {},
     78,
     "quillon: cannot read the password file {file}: No such file or directory\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScreenTest, testing::ValuesIn(kScreenCases), CaseName{});

// Despite the shared name, a plain TEST does not use the ScreenTest fixture, so the environment is
// not cleared here. The cases above run under the suite name Cases/ScreenTest.
TEST(ScreenTest, HelpAndVersionGoToStandardOutput) {
    // Help wins over --version, and also over the carriage return in the login, which would
    // otherwise end the run with an error.
    QLCommandLineInfo help = Parse({"--help", "--version", "login:a\rb"});
    const std::optional<EarlyEnd> usage = ScreenCommandLine(help);
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->exitStatus, 0);
    EXPECT_EQ(usage->standardOutput, UsageText());
    EXPECT_EQ(usage->standardError, "");

    // A settings argument beside --version does not keep the version from being printed.
    QLCommandLineInfo version = Parse({"hidden", "--version"});
    const std::optional<EarlyEnd> line = ScreenCommandLine(version);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->exitStatus, 0);
    EXPECT_EQ(line->standardOutput, "quillon 1.0.0.1\n");
}

// "host:NAME" is listed as "host:", "--password-file=FILE" as "--password-file=".
std::string OptionName(const std::string& usageLine) {
    // Skips the two leading blanks and takes the text up to the next one: "  host:NAME  ..." gives
    // "host:NAME". On a line without a further blank, find returns npos and substr takes the rest.
    const std::string word = usageLine.substr(2, usageLine.find(' ', 2) - 2);
    const std::size_t end = word.find_first_of(":=");
    return end == std::string::npos ? word : word.substr(0, end + 1);
}

// Each dash of an option is written "\-" in the manual page.
std::string InRoff(const std::string& option) {
    std::string roff;
    for (const char c : option) {
        // Turns "--check-now" into "\-\-check\-now".
        roff += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    return roff;
}

// Takes the list of options from the usage text itself, so an option added there without a mention
// in the manual page fails here. The check is that the name occurs somewhere in the page.
// QUILLON_SOURCE_DIR has to name the source tree.
TEST(ScreenTest, EveryOptionTheUsageListsHasItsEntryInTheManualPage) {
    const std::string manual =
        ReadFileBytes(std::string(std::getenv("QUILLON_SOURCE_DIR")) + "/docs/quillon.1");
    // Stops at once when the page could not be read, instead of reporting every option as missing.
    ASSERT_FALSE(manual.empty());
    std::istringstream usage(UsageText());
    std::vector<std::string> listed;
    for (std::string line; std::getline(usage, line);) {
        // A line that begins with two blanks is taken as the entry of an option; other lines are
        // skipped.
        if (line.starts_with("  ")) {
            listed.push_back(OptionName(line));
            // The name is added to the failure message, because the message otherwise shows the
            // roff spelling within the whole page.
            EXPECT_THAT(manual, testing::HasSubstr(InRoff(listed.back()))) << listed.back();
        }
    }
    // Guards the loop above, which would pass without checking anything if no usage line matched.
    // Further options and another order are allowed.
    EXPECT_THAT(listed, testing::IsSupersetOf({"host:", "polls:", "hidden",
                                               "certs:", "notify:", "--check-now",
                                               "--password-file=", "--profile=", "--version"}));
}

// With a profile and a variable naming the store, which store was meant cannot be told.
TEST(ScreenTest, AProfileIsRefusedWhileTheEnvironmentNamesTheStore) {
    EnvOverride env;
    env.Set("QUILLON_REGISTRY", "/data/my.sqlite3");
    // Leaves QUILLON_REGISTRY as the only one of the two variables that can cause the refusal,
    // since the message names the variable.
    env.Set("QUILLON_SETTINGS_KEY_FILE", nullptr);
    QLCommandLineInfo info = Parse({"--profile=work"});
    const std::optional<EarlyEnd> end = ScreenCommandLine(info);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exitStatus, 64);
    EXPECT_EQ(end->standardError, "quillon: --profile=work: QUILLON_REGISTRY names the store "
                                  "already; unset it to use a profile\n");

    // The same arguments pass once the variable is gone, so the refusal came from the variable and
    // not from the profile name.
    env.Set("QUILLON_REGISTRY", nullptr);
    QLCommandLineInfo alone = Parse({"--profile=work"});
    EXPECT_FALSE(ScreenCommandLine(alone));
}

// On the command line password:! leaves the password alone, but a password from a file is taken
// literally, so "!" is a real password there.
TEST(PasswordFileTest, ItsPasswordReplacesThatOfPasswordEvenWhenItIsTheMarker) {
    TempStore store;
    ManualClock clock;
    QLDoc doc(clock, store);
    QLCommandLineInfo info = Parse({"password:typed"});
    // Set by hand in place of ScreenCommandLine, so the test needs no file.
    info.passwordFromFile = "!";
    doc.ApplyCommandLine(info);
    EXPECT_EQ(doc.runPassword(), "!");
}

} // namespace
} // namespace quillon::test

namespace quillon::test {
namespace {

// Login options and the login settings expected from them. The defaults are those of a document
// given no login option, and refused words are expected to leave them in place.
struct LoginOptionCase {
    const char* name;
    std::vector<std::string> args;
    LoginMethod method = LoginMethod::UserPass;
    std::string mechanism = "";
    OAuthProviderKind provider = OAuthProviderKind::Other;
    std::string clientId = "";
    std::string tokenUrl = "";
    std::string scope = "";
    std::string command = "";
    std::string refused = "";
};

void PrintTo(const LoginOptionCase& c, std::ostream* out) {
    *out << c.name;
}

// Holds no document, because the test builds two over the same store: one that saves and one that
// reads back.
class LoginOptionTest : public testing::TestWithParam<LoginOptionCase> {
protected:
    TempStore store;
    ManualClock clock;
};

// The login options are kept like the others; a preset keeps its own endpoints and scope.
TEST_P(LoginOptionTest, SetTheLoginSettings) {
    const LoginOptionCase& c = GetParam();
    QLDoc doc(clock, store);
    const QLCommandLineInfo info = Parse(c.args);
    doc.ApplyCommandLine(info);

    EXPECT_EQ(info.optRefused, c.refused);
    const LoginSettings& login = doc.Login();
    EXPECT_EQ(login.method, c.method);
    EXPECT_EQ(login.saslMechanism, c.mechanism);
    EXPECT_EQ(login.provider.kind, c.provider);
    EXPECT_EQ(login.provider.clientId, c.clientId);
    EXPECT_EQ(login.provider.tokenUrl, c.tokenUrl);
    EXPECT_EQ(login.provider.scope, c.scope);
    EXPECT_EQ(login.passwordCommand, c.command);
    // The second document shares only the store with the first, so what it shows must have been
    // saved and loaded again. Method, token URL and password command stand for the rest.
    doc.StoreSettings();
    const QLDoc later(clock, store);
    EXPECT_EQ(later.Login().method, c.method);
    EXPECT_EQ(later.Login().provider.tokenUrl, c.tokenUrl);
    EXPECT_EQ(later.Login().passwordCommand, c.command);
}

// The token endpoint that the Microsoft preset brings along. Its case passes a token-url of its
// own and still expects this one.
const std::string kMicrosoftToken = "https://login.microsoftonline.com/common/oauth2/v2.0/token";
// The end of the refusal message, which follows the argument as typed. Like the string above, it
// is copied into the table below during initialization and has to be defined before it.
const std::string kNoMethod =
    ": the login method is user, best, apop, oauth2 or sasl=MECH with MECH one of "
    "SCRAM-SHA-256, SCRAM-SHA-1, CRAM-MD5, PLAIN, LOGIN";

// A mechanism is matched in any case but kept in its listed spelling, so scram-sha-256 is stored
// in capitals. Provider fields do not choose the method: OtherTakesEveryField gives no auth option
// and keeps UserPass.
const LoginOptionCase kLoginOptionCases[] = {
    {.name = "None", .args = {"host:mail"}},
    {.name = "Best", .args = {"auth:best"}, .method = LoginMethod::Best},
    {.name = "ApopInCapitals", .args = {"AUTH:APOP"}, .method = LoginMethod::Apop},
    {.name = "SaslMechanismInAnyCase",
     .args = {"auth:sasl=scram-sha-256"},
     .method = LoginMethod::Sasl,
     .mechanism = "SCRAM-SHA-256"},
    {.name = "UnknownMechanism",
     .args = {"auth:sasl=GSSAPI"},
     .refused = "auth:sasl=GSSAPI" + kNoMethod},
    {.name = "UnknownMethod", .args = {"auth:kerberos"}, .refused = "auth:kerberos" + kNoMethod},
    {.name = "MicrosoftPreset",
     .args = {"auth:oauth2", "oauth2:microsoft", "client-id:abc", "token-url:https://x/token"},
     .method = LoginMethod::OAuth2,
     .provider = OAuthProviderKind::Microsoft,
     .clientId = "abc",
     .tokenUrl = kMicrosoftToken,
     .scope = "https://outlook.office.com/POP.AccessAsUser.All offline_access"},
    {.name = "OtherTakesEveryField",
     .args = {"oauth2:other", "token-url:https://id.example.org/token", "scope:mail openid"},
     .tokenUrl = "https://id.example.org/token",
     .scope = "mail openid"},
    {.name = "UnknownProvider",
     .args = {"oauth2:yahoo"},
     .refused = "oauth2:yahoo: the OAuth 2.0 provider is microsoft, google or other"},
    {.name = "PasswordCommand",
     .args = {"--password-command=pass show mail/carol"},
     .command = "pass show mail/carol"},
    {.name = "EmptyPasswordCommandRemovesIt", .args = {"--password-command="}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LoginOptionTest, testing::ValuesIn(kLoginOptionCases), CaseName{});

// Covers the combinations that are settled before start-up: --password-command without "=" is
// refused, and so is --authorize together with --check-now.
TEST(LoginOptionScreenTest, RefusesACommandWithoutItsCommandAndAuthorizeWithACheck) {
    QLCommandLineInfo noCommand = Parse({"--password-command"});
    EXPECT_EQ(ScreenCommandLine(noCommand)->standardError,
              "quillon: --password-command needs its command: --password-command=CMD\n");
    QLCommandLineInfo both = Parse({"--authorize", "--check-now"});
    const std::optional<EarlyEnd> end = ScreenCommandLine(both);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exitStatus, 64);
    // Authorizing with only a provider option beside it goes on to start, with the switch left set
    // in `authorize` for the program to act on.
    QLCommandLineInfo authorize = Parse({"--authorize", "oauth2:google"});
    EXPECT_FALSE(ScreenCommandLine(authorize));
    EXPECT_TRUE(authorize.optAuthorize);
}

} // namespace
} // namespace quillon::test
