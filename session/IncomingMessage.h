// A message while it arrives, as the connection's side sees it: its header is kept until the
// filters can be run on it; from then on every byte is handed on for the files (MessageFiles).
// Memory holds the header (up to kHeaderLimit) and nothing else of the message.
#pragma once

#include "session/MessageSaver.h"
#include "settings/SettingsRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

class IncomingMessage {
public:
    // The most of a message's start that the filters see.
    static constexpr std::size_t kHeaderLimit = std::size_t{1} << 20;

    // Starts a message: nothing kept, no plan.
    void Begin();
    // Takes the next bytes of the message as its sender wrote them, and appends to `out` those
    // that go into its files. True when the plan was made during this call: the files are to be
    // made before `out` is written.
    bool Take(const SettingsRecord& settings, std::string_view bytes, std::string& out);
    // The message has arrived whole. True when the plan was made only now (the message was
    // shorter than a header can be); `out` then holds the whole message.
    bool Finish(const SettingsRecord& settings, std::string& out);

    const MessagePlan& plan() const { return m_plan; }
    uint64_t bytes() const { return m_bytes; }
    // The Subject to show for the message (ShownSubject), once its header is complete.
    const std::string& subject() const { return m_subject; }

private:
    bool HeaderComplete(std::size_t searchFrom) const;
    // The header is complete: the filters make the plan, and the header goes to `out`.
    void Settle(const SettingsRecord& settings, std::string& out);

    std::string m_header;
    bool m_settled = false;
    MessagePlan m_plan;
    uint64_t m_bytes = 0;
    std::string m_subject;
};

} // namespace quillon
