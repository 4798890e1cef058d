#include "tests/session/FakeSession.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quillon::test {

int FakeSession::Receive(char* buffer, int size) {
    if (readsBeforeAllocationFails >= 0 && readsBeforeAllocationFails-- == 0) {
        throw std::bad_alloc(); // what an allocation of the standard library throws
    }
    const std::size_t count =
        std::min({m_current.size() - m_readPosition, static_cast<std::size_t>(size),
                  static_cast<std::size_t>(largestRead)});
    std::memcpy(buffer, m_current.data() + m_readPosition, count);
    m_readPosition += count;
    return static_cast<int>(count);
}

// Bytes become a command line only once its CR LF has been sent, as on a real connection.
void FakeSession::SendCommand(std::string_view text) {
    m_sent.append(text);
    for (std::size_t end; (end = m_sent.find("\r\n")) != std::string::npos;) {
        const std::string line = m_sent.substr(0, end);
        m_sent.erase(0, end + 2);
        commands.push_back(line);
        if (onCommand) {
            onCommand(line);
        }
        Reply(Answer(line));
    }
}

void FakeSession::Connect(Pop3Engine& engine) {
    engine.PrepareCheck(); // as the document does before it connects
    engine.Reset();
    mailbox.BeginSession();
    m_sent.clear();
    m_pending.clear();
    m_current.clear();
    m_readPosition = 0;
    Reply(greeting);
}

void FakeSession::Run(Pop3Engine& engine) {
    while (!m_pending.empty()) {
        m_current.erase(0, m_readPosition);
        m_readPosition = 0;
        do {
            m_current += m_pending.front();
            m_pending.pop_front();
        } while (together && !m_pending.empty());
        engine.ReadAndDispatch();
    }
}

void FakeSession::Arrive(std::string bytes) {
    if (!bytes.empty()) {
        m_pending.push_back(std::move(bytes));
    }
}

std::string FakeSession::Answer(const std::string& line) {
    if (auto found = replies.find(line); found != replies.end()) {
        return found->second;
    }
    bool endsSession = false; // the engine closes the connection itself after QUIT
    return mailbox.Answer(line, endsSession);
}

void FakeSession::Reply(std::string reply) {
    longestReply = std::max(longestReply, reply.size());
    if (splitAt > 0 && splitAt < reply.size()) {
        Arrive(reply.substr(0, splitAt));
        reply.erase(0, splitAt);
    }
    Arrive(std::move(reply));
}

} // namespace quillon::test
