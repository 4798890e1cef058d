#include "session/Conversation.h"

#include <algorithm>

namespace quillon {

namespace {

constexpr const char* kLineTooLongCause = "the server sent a line longer than 64 KiB";
constexpr const char* kReplyTooLongCause = "the server sent a reply longer than 64 KiB";

// The longest line of a text, CR LF not counted.
std::size_t LongestLine(std::string_view text) {
    std::size_t longest = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find("\r\n"), text.size());
        longest = std::max(longest, end);
        text.remove_prefix(std::min(end + 2, text.size()));
    }
    return longest;
}

} // namespace

void Conversation::Reset() {
    m_buffer.Clear();
    m_window = 1; // until this server names PIPELINING
    m_lastVerb.clear();
}

void Conversation::Send(std::string_view command) {
    // Only the verb is kept for reports: the argument of PASS is the password.
    m_lastVerb.assign(command.substr(0, command.find_first_of(" \r")));
    m_owner.SendCommand(command);
}

// One command at a time, a "+OK" line wins over a "-ERR" line before it, as it always has; with
// commands sent ahead the first reply line is the oldest command's, whichever word it begins with.
ReplyKind Conversation::TakeReply(Reply& reply) {
    return m_window > 1 ? m_buffer.TakeFirstReply(reply) : m_buffer.ClassifyReply(reply);
}

// A challenge is "+" followed by a blank or by the line's end; "+OK" is not one.
Conversation::AuthReplyKind Conversation::TakeAuthReply(Reply& reply) {
    const std::string_view text = m_buffer.data();
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) {
            return AuthReplyKind::None;
        }
        const std::string_view line = text.substr(start, end + 2 - start);
        const AuthReplyKind kind = line.starts_with("+OK")    ? AuthReplyKind::Ok
                                   : line.starts_with("-ERR") ? AuthReplyKind::Err
                                   : line.starts_with("+ ") || line == "+\r\n"
                                       ? AuthReplyKind::Challenge
                                       : AuthReplyKind::None;
        if (kind != AuthReplyKind::None) {
            reply.text.assign(text.substr(0, end + 2));
            reply.lineStart = start;
            m_buffer.Drop(end + 2);
            return kind;
        }
        start = end + 2;
    }
}

std::string Conversation::ChallengeText(const Reply& reply) {
    std::string_view line = reply.line();
    line = line.substr(1, line.size() - 3); // without "+" and CR LF
    line.remove_prefix(std::min(line.size(), line.find_first_not_of(' ')));
    return std::string(line);
}

// A reply may be kLineLimit bytes and its CR LF. Lines of other text before it are kept with it,
// so they count too: a server that never completes a reply cannot fill memory. Where the pieces
// of the reply were cut makes no difference.
bool Conversation::EndIfReplyTooLong(const Reply* reply) {
    constexpr std::size_t kLongest = kLineLimit + 2;
    const std::size_t size = reply ? reply->text.size() : m_buffer.size();
    if (size <= kLongest) {
        return false;
    }
    const std::size_t line = reply ? reply->line().size() : m_buffer.UnendedLineLength();
    m_break.EndAtOnce(CheckOutcome::ProtocolBroken, line > (reply ? kLongest : kLineLimit)
                                                        ? kLineTooLongCause
                                                        : kReplyTooLongCause);
    return true;
}

// The listing is held whole; each of its lines is bounded like a single-line reply.
bool Conversation::TakeListing(std::string& listing) {
    if (!m_buffer.TakeMultiLineBody(listing)) {
        if (m_buffer.UnendedLineLength() > kLineLimit) {
            m_break.EndAtOnce(CheckOutcome::ProtocolBroken, kLineTooLongCause);
        }
        return false;
    }
    if (LongestLine(listing) > kLineLimit) {
        m_break.EndAtOnce(CheckOutcome::ProtocolBroken, kLineTooLongCause);
        return false;
    }
    return true;
}

bool Conversation::TakeCapabilities(std::string& capabilities) {
    const bool whole = m_buffer.TakeMultiLineBody(capabilities);
    if (whole ? capabilities.size() > kLineLimit : m_buffer.size() > kLineLimit) {
        m_break.EndAtOnce(CheckOutcome::ProtocolBroken, kReplyTooLongCause);
        return false;
    }
    return whole;
}

std::string Conversation::CauseText(const Reply& reply) {
    const std::string_view line = reply.line();
    return std::string(line.substr(0, std::min(line.find("\r\n"), kCauseLimit)));
}

std::string Conversation::RefusalCause(const Reply& reply) const {
    const std::string what = m_lastVerb.empty() ? std::string("the server refused the connection")
                                                : "the server refused " + m_lastVerb;
    return what + ": " + CauseText(reply);
}

} // namespace quillon
