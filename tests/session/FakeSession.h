// The engine's owner as a test sees it: the mailbox of the scripted server answers each command,
// the answers arrive in batches the test chooses, and everything the engine did is recorded.
#pragma once

#include "session/Pop3Engine.h"
#include "session/Pop3Session.h"
#include "tests/support/Pop3Mailbox.h"
#include "tests/support/TestAccount.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quillon::test {

struct EndCheckCall {
    bool ok;
    int32_t retrievedCount;
    bool operator==(const EndCheckCall&) const = default;
};

class FakeSession final : public Pop3Session {
public:
    // Logs in as the test account, whose password the mailbox asks for.
    FakeSession() {
        SetText(settings.userName, kUser);
        SetText(settings.password, kPassword);
    }

    // Pop3Session
    SettingsRecord& Settings() override { return settings; }
    int Receive(char* buffer, int size) override;
    void SendCommand(std::string_view text) override;
    void CloseConnection() override { ++closeCount; }
    void EndCheck(bool ok, int32_t retrievedCount) override {
        endChecks.push_back({ok, retrievedCount});
    }
    void NoteFailure(CheckOutcome outcome, std::string cause) override {
        failures.push_back({outcome, std::string(), std::move(cause)});
    }
    void NoteServerBusy(std::string text) override { busyTexts.push_back(std::move(text)); }
    bool UsesStls() const override { return stls; }
    // TLS is not simulated: the test calls the engine's OnTlsEstablished itself.
    void StartTls() override { ++tlsStarts; }
    void FailSecurity(std::string cause) override { securityFailures.push_back(std::move(cause)); }
    void NoteRemovalRefused(std::string cause) override {
        removalRefusals.push_back(std::move(cause));
    }
    void NoteProgress(int32_t number, int32_t count) override {
        progress.emplace_back(number, count);
    }

    // A mailbox of these messages, with the test account's password.
    void Serve(std::vector<MailboxMessage> messages) {
        mailbox = Pop3Mailbox(std::move(messages), kPassword);
    }
    // A new connection: the engine is reset, the mailbox begins a session, and the greeting is on
    // its way.
    void Connect(Pop3Engine& engine);
    // Hands over the batches one by one, each followed by the engine's read, until none is left.
    void Run(Pop3Engine& engine);
    // Connect and Run.
    void Check(Pop3Engine& engine) {
        Connect(engine);
        Run(engine);
    }
    // Queues bytes as one batch of arriving data.
    void Arrive(std::string bytes);

    SettingsRecord settings;
    Pop3Mailbox mailbox{{}, kPassword};
    // Command line -> reply, instead of the mailbox's: the mailbox does not see that command.
    std::map<std::string, std::string> replies;
    std::string greeting = std::string(Pop3Mailbox::kGreeting);
    std::size_t splitAt = 0;   // each reply arrives as two batches split here (0: one batch)
    bool together = false;     // every reply waiting arrives in one batch
    int largestRead = 1 << 30; // the most bytes one Receive hands over
    // The read that fails as an allocation inside the standard library would: with bad_alloc.
    int readsBeforeAllocationFails = -1;
    // Told of every command line as it is sent, when set.
    std::function<void(const std::string&)> onCommand;

    // Every command line received, without CR LF, as the server would read it.
    std::vector<std::string> commands;
    std::vector<EndCheckCall> endChecks;
    std::vector<CheckReport> failures;                 // every NoteFailure, in order
    std::vector<std::string> busyTexts;                // every NoteServerBusy, in order
    std::vector<std::string> removalRefusals;          // every NoteRemovalRefused, in order
    std::vector<std::pair<int32_t, int32_t>> progress; // every NoteProgress, in order
    int closeCount = 0;
    bool stls = false; // the engine is to upgrade with STLS
    int tlsStarts = 0;
    std::vector<std::string> securityFailures;
    std::size_t longestReply = 0; // of the greeting and the replies so far, in bytes

private:
    std::string Answer(const std::string& line);
    // Queues a reply, split at splitAt.
    void Reply(std::string reply);

    std::string m_sent; // sent bytes not yet ending a command line
    std::deque<std::string> m_pending;
    std::string m_current; // the batch being read
    std::size_t m_readPosition = 0;
};

} // namespace quillon::test
