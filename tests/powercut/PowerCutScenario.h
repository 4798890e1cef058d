// The check that the power-cut test cuts: five messages, each deleted from the server once saved,
// one copied by two "Copy to Directory" filters into a folder of its own and into the mail
// folder, committed in groups of two, so that a group boundary falls inside the check. The store
// and both folders are on the file system under test.
#pragma once

#include "settings/SettingsRecord.h"
#include "tests/support/Pop3Mailbox.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillon::test {

inline constexpr int kScenarioGroupSize = 2;

// Below the file system's root.
inline constexpr const char* kStoreFile = "/config/quillon/registry.sqlite3";
inline constexpr const char* kKeyFile = "/config/quillon/settings.key";
inline constexpr const char* kMailFolder = "/mail";
inline constexpr const char* kCopiesFolder = "/copies";

const std::vector<MailboxMessage>& ScenarioMessages();
// What the mail folder and the copies folder hold when every message was saved exactly once,
// each sorted.
std::vector<std::string> ExpectedMail();
std::vector<std::string> ExpectedCopies();

// The settings of the check, with the file system's root at `root` as programs see it.
SettingsRecord ScenarioSettings(const std::string& root, uint16_t port);

// The files as messages: their ids, or the size of a file that is none of them.
std::string DescribeFiles(const std::vector<std::string>& files);

} // namespace quillon::test
