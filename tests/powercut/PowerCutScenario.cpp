#include "tests/powercut/PowerCutScenario.h"

#include "tests/support/TestAccount.h"

#include <algorithm>

namespace quillon::test {

namespace {

constexpr const char* kCopySubject = "copy";

// Long enough to be written in several pieces and to cross a 4 KiB boundary.
std::string LongMessage() {
    std::string message = "From: e@example.org\r\nSubject: five\r\n\r\n";
    for (int i = 0; i < 160; ++i) {
        message += (i % 7 == 0 ? "." : "") + std::string("line ") + std::to_string(i) +
                   " of the fifth message, which spans pages\r\n";
    }
    return message;
}

void AddCopyFilter(SettingsRecord& settings, const std::string& target) {
    FilterRule& rule = settings.filters[settings.filterCount++];
    SetText(rule.fieldName, "Subject");
    SetText(rule.contents, kCopySubject);
    rule.action = static_cast<int32_t>(FilterAction::CopyToDirectory);
    SetText(rule.target, target);
}

} // namespace

const std::vector<MailboxMessage>& ScenarioMessages() {
    static const std::vector<MailboxMessage> messages = {
        {"uid-1", "From: a@example.org\r\nSubject: one\r\n\r\n.a dotted line\r\n"},
        {"uid-2", "From: b@example.org\r\nSubject: two\r\n\r\nsecond\r\n"},
        {"uid-3", "From: c@example.org\r\nSubject: copy me\r\n\r\n.\r\n..\r\n.\r\nend\r\n"},
        {"uid-4", "From: d@example.org\r\nSubject: four\r\n\r\nfourth\r\n"},
        {"uid-5", LongMessage()},
    };
    return messages;
}

std::vector<std::string> ExpectedMail() {
    std::vector<std::string> files;
    for (const MailboxMessage& message : ScenarioMessages()) {
        files.push_back(message.content);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> ExpectedCopies() {
    return {ScenarioMessages()[2].content};
}

SettingsRecord ScenarioSettings(const std::string& root, uint16_t port) {
    SettingsRecord settings;
    SetText(settings.host, "127.0.0.1");
    settings.port = port;
    SetText(settings.userName, kUser);
    SetText(settings.password, kPassword);
    SetText(settings.saveDirectory, root + kMailFolder + "/");
    settings.removeAfterRetrieval = 1;
    AddCopyFilter(settings, root + kCopiesFolder + "/");
    AddCopyFilter(settings, root + kMailFolder + "/");
    return settings;
}

std::string DescribeFiles(const std::vector<std::string>& files) {
    std::string text;
    for (const std::string& file : files) {
        const auto& messages = ScenarioMessages();
        const auto known =
            std::find_if(messages.begin(), messages.end(),
                         [&file](const MailboxMessage& m) { return m.content == file; });
        text += known != messages.end()
                    ? known->uid
                    : "(" + std::to_string(file.size()) + " bytes of no message)";
        text += " ";
    }
    return text.empty() ? "nothing" : text;
}

} // namespace quillon::test
