#include "bench/ReplyScanner.h"

#include <cstring>

namespace quillon::bench {

namespace {

constexpr std::string_view kTerminator = "\r\n.\r\n";
constexpr std::size_t kFinalLine = 3; // the "." CR LF that ends a body

} // namespace

void ReplyScanner::Begin(ReplyShape shape, std::string* body) {
    m_part = Part::Status;
    m_shape = shape;
    m_body = body;
    m_statusStarted = false;
    m_ok = false;
}

std::size_t ReplyScanner::Take(std::string_view bytes) {
    std::size_t taken = 0;
    if (m_part == Part::Status) {
        taken = TakeStatus(bytes);
    }
    if (m_part == Part::Body) {
        taken += TakeBody(bytes.substr(taken));
    }
    return taken;
}

std::size_t ReplyScanner::TakeStatus(std::string_view bytes) {
    if (!m_statusStarted && !bytes.empty()) {
        m_statusStarted = true;
        m_ok = bytes.front() == '+';
    }
    const std::size_t lineEnd = bytes.find('\n');
    if (lineEnd == std::string_view::npos) {
        return bytes.size();
    }
    // The body begins as if behind a line end, so a "." line right after the status line ends it.
    m_matched = 2;
    m_part = m_shape == ReplyShape::MultiLine && m_ok ? Part::Body : Part::Done;
    return lineEnd + 1;
}

std::size_t ReplyScanner::TakeBody(std::string_view bytes) {
    std::size_t position = 0;
    while (position < bytes.size()) {
        if (m_matched == 0) {
            const void* cr = std::memchr(bytes.data() + position, '\r', bytes.size() - position);
            if (cr == nullptr) {
                position = bytes.size();
                break;
            }
            position = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data());
        }
        const char c = bytes[position++];
        if (c == kTerminator[m_matched]) {
            ++m_matched;
        } else {
            m_matched = c == '\r' ? 1 : 0;
        }
        if (m_matched == kTerminator.size()) {
            m_part = Part::Done;
            break;
        }
    }
    if (m_body != nullptr) {
        m_body->append(bytes.substr(0, position));
        if (m_part == Part::Done) {
            m_body->resize(m_body->size() - kFinalLine);
        }
    }
    return position;
}

} // namespace quillon::bench
