#include "session/ReceiveBuffer.h"

#include <algorithm>

namespace quillon {

namespace {

constexpr std::string_view kOk = "+OK";
constexpr std::string_view kErr = "-ERR";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kTerminator = "\r\n.\r\n";
constexpr std::string_view kEmptyBody = ".\r\n";

} // namespace

void ReceiveBuffer::Append(std::string_view bytes) {
    m_data.append(bytes);
}

void ReceiveBuffer::Clear() {
    ReleaseData();
    m_head = 0;
    m_okScan = {};
    m_errScan = {};
    m_firstScan = {};
    m_bodyFrom = 0;
}

std::size_t ReceiveBuffer::Find(std::string_view what, std::size_t from) const {
    return data().find(what, from);
}

ReplyKind ReceiveBuffer::ClassifyReply(Reply& reply) {
    if (TakeReplyLine(kOk, m_okScan, reply)) {
        return ReplyKind::Ok;
    }
    if (TakeReplyLine(kErr, m_errScan, reply)) {
        return ReplyKind::Err;
    }
    return ReplyKind::None;
}

ReplyKind ReceiveBuffer::TakeFirstReply(Reply& reply) {
    if (TakeReplyLine({}, m_firstScan, reply)) {
        return reply.line().starts_with(kOk) ? ReplyKind::Ok : ReplyKind::Err;
    }
    return ReplyKind::None;
}

// A reply is recognised at the start of any line, so a line of other text before it (RFC 1939
// has none, some servers send one) or a reply word inside such a line does not hide it.
// The search goes on from where the previous one stopped, so a reply that trickles in byte by
// byte costs no more than one that arrives at once.
bool ReceiveBuffer::TakeReplyLine(std::string_view prefix, LineScan& scan, Reply& reply) {
    const std::string_view text = data();
    const auto isReply = [prefix](std::string_view line) {
        return prefix.empty() ? line.starts_with(kOk) || line.starts_with(kErr)
                              : line.starts_with(prefix);
    };
    for (;;) {
        const std::size_t lineEnd = Find(kLineEnd, std::max(scan.lineStart, scan.crlfFrom));
        if (lineEnd == std::string_view::npos) {
            // A CR at the very end may still be followed by its LF.
            scan.crlfFrom = std::max(scan.lineStart, text.empty() ? 0 : text.size() - 1);
            return false;
        }
        if (isReply(text.substr(scan.lineStart, lineEnd - scan.lineStart))) {
            const std::size_t lineStart = scan.lineStart;
            const std::size_t end = lineEnd + kLineEnd.size();
            reply.text.assign(text.substr(0, end));
            reply.lineStart = lineStart;
            Consume(end);
            return true;
        }
        scan.lineStart = lineEnd + kLineEnd.size();
        scan.crlfFrom = scan.lineStart;
    }
}

bool ReceiveBuffer::TakeMultiLineBody(std::string& body) {
    const std::string_view text = data();
    // The terminating line directly after the status line: an empty listing or message.
    if (text.starts_with(kEmptyBody)) {
        body.assign(kEmptyBody);
        Consume(kEmptyBody.size());
        return true;
    }
    const std::size_t found = Find(kTerminator, m_bodyFrom);
    if (found == std::string_view::npos) {
        // A terminator that has begun to arrive starts within its length of the end.
        m_bodyFrom = text.size() >= kTerminator.size() ? text.size() - (kTerminator.size() - 1) : 0;
        return false;
    }
    const std::size_t end = found + kTerminator.size();
    if (m_head == 0 && end == m_data.size()) {
        // The whole buffer is the body, as with a listing: handed over, not copied.
        body = std::move(m_data);
        Clear();
        return true;
    }
    body.assign(text.substr(0, end));
    Consume(end);
    return true;
}

std::size_t ReceiveBuffer::UnendedLineLength() const {
    const std::string_view text = data();
    const std::size_t lineEnd = text.rfind(kLineEnd);
    return lineEnd == std::string_view::npos ? text.size()
                                             : text.size() - (lineEnd + kLineEnd.size());
}

// A buffer that held a long listing gives its memory back once it is empty.
void ReceiveBuffer::ReleaseData() {
    if (m_data.capacity() > kKeptCapacity) {
        std::string().swap(m_data);
    } else {
        m_data.clear();
    }
}

void ReceiveBuffer::Shift(std::size_t& position, std::size_t count) {
    position = position > count ? position - count : 0;
}

// Taking from the front only moves the head; the bytes are moved down once the taken part is
// large and at least half of the buffer, so the cost stays linear in the data.
void ReceiveBuffer::Consume(std::size_t count) {
    m_head += count;
    Shift(m_okScan.lineStart, count);
    Shift(m_okScan.crlfFrom, count);
    Shift(m_errScan.lineStart, count);
    Shift(m_errScan.crlfFrom, count);
    Shift(m_firstScan.lineStart, count);
    Shift(m_firstScan.crlfFrom, count);
    Shift(m_bodyFrom, count);
    if (m_head == m_data.size()) {
        ReleaseData();
        m_head = 0;
    } else if (m_head >= kReadPiece && m_head * 2 >= m_data.size()) {
        m_data.erase(0, m_head);
        m_head = 0;
    }
}

} // namespace quillon
