// A keyring that keeps every call and answers only when a test tells it to: for keyrings that
// never answer, or answer with a failure, which a real Secret Service does not do on demand.
#pragma once

#include "platform/Keyring.h"

#include <string>
#include <utility>
#include <vector>

namespace quillon::test {

class HeldKeyring final : public Keyring {
public:
    void Read(const std::string&, Done done) override { calls.push_back(std::move(done)); }
    void Write(const std::string&, const std::string&, Done done) override {
        calls.push_back(std::move(done));
    }
    void Remove(const std::string&, Done done) override { calls.push_back(std::move(done)); }

    // Answers the oldest call still waiting; false when none waits.
    bool AnswerNext(const KeyringReply& reply) {
        if (answered >= calls.size()) {
            return false;
        }
        calls[answered++](reply);
        return true;
    }

    std::vector<Done> calls;
    std::size_t answered = 0;
};

} // namespace quillon::test
