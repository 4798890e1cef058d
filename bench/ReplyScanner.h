// Finds where POP3 replies end in a stream of received bytes, piece by piece, without keeping the
// stream: a single-line reply ends with its line, a multi-line one (after "+OK") with the line
// that holds a single ".". The benchmark's reference client and its checks of received streams
// both read with it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillon::bench {

enum class ReplyShape { SingleLine, MultiLine };

class ReplyScanner {
public:
    // Starts reading one reply. With `body` set, the body of a multi-line reply is appended to
    // it as received (dot-stuffing kept, the terminating "." line left out).
    void Begin(ReplyShape shape, std::string* body = nullptr);
    // Reads from the front of `bytes` up to the end of the reply begun; returns how many bytes
    // belonged to it.
    std::size_t Take(std::string_view bytes);

    bool complete() const { return m_part == Part::Done; }
    // The status line began with "+OK".
    bool ok() const { return m_ok; }

private:
    enum class Part { Status, Body, Done };

    std::size_t TakeStatus(std::string_view bytes);
    std::size_t TakeBody(std::string_view bytes);

    Part m_part = Part::Done;
    ReplyShape m_shape = ReplyShape::SingleLine;
    std::string* m_body = nullptr;
    bool m_statusStarted = false;
    bool m_ok = false;
    std::size_t m_matched = 0; // how much of CR LF "." CR LF the body's last bytes are
};

} // namespace quillon::bench
