// The engine's owner as a test sees it: a small POP3 mailbox answers each command, the answers
// arrive in batches the test chooses, and everything the engine did is recorded.
#pragma once

#include "session/Pop3Engine.h"
#include "session/Pop3Session.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quillon::test {

struct FakeMessage {
    std::string id;
    std::string content; // CR LF line ends, as written; stuffed when sent
};

struct EndCheckCall {
    bool ok;
    int32_t retrievedCount;
    bool operator==(const EndCheckCall&) const = default;
};

class FakeSession final : public Pop3Session {
public:
    FakeSession() {
        SetText(settings.userName, "bob");
        SetText(settings.password, "secret");
    }

    // Pop3Session
    SettingsRecord& Settings() override { return settings; }
    int Receive(char* buffer, int size) override;
    void SendCommand(std::string_view text) override;
    void CloseConnection() override { ++closeCount; }
    void EndCheck(bool ok, int32_t retrievedCount) override {
        endChecks.push_back({ok, retrievedCount});
    }

    // A new connection: the engine is reset and the greeting is on its way.
    void Connect(Pop3Engine& engine);
    // Hands over the batches one by one, each followed by the engine's read, until none is left.
    void Run(Pop3Engine& engine);
    // Connect and Run.
    void Check(Pop3Engine& engine) {
        Connect(engine);
        Run(engine);
    }
    // Queues bytes as one batch of arriving data.
    void Arrive(std::string bytes) {
        if (!bytes.empty()) {
            pending.push_back(std::move(bytes));
        }
    }

    // The reply to one command line (without CR LF); replies can be replaced per command.
    std::string Answer(const std::string& line);
    // The listing sent for UIDL, terminator included.
    std::string Listing() const;
    static std::string Stuffed(const std::string& content);

    SettingsRecord settings;
    std::vector<FakeMessage> messages;
    std::map<std::string, std::string> replies; // command line -> reply, over the mailbox's own
    std::string greeting = "+OK ready\r\n";
    std::size_t splitAt = 0;   // each reply arrives as two batches split here (0: one batch)
    int largestRead = 1 << 30; // the most bytes one Receive hands over

    std::vector<std::string> commands; // as sent, CR LF included
    std::vector<EndCheckCall> endChecks;
    int closeCount = 0;
    std::deque<std::string> pending;
    std::string current; // the batch being read
    std::size_t readPosition = 0;
};

} // namespace quillon::test
