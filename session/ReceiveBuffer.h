// The POP3 reply reader: bytes received and not yet consumed, and the recognition of single-line
// replies and of multi-line bodies in them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

enum class ReplyKind { None, Ok, Err };

// A single-line reply as taken from the buffer: any lines of other text that came before it,
// then the reply line with its CR LF.
struct Reply {
    std::string text;
    std::size_t lineStart = 0; // where the reply line begins in text

    std::string_view line() const { return std::string_view(text).substr(lineStart); }
};

class ReceiveBuffer {
public:
    // The most one read appends.
    static constexpr std::size_t kReadPiece = std::size_t{64} * 1024;
    // The most an empty buffer keeps allocated for the next replies.
    static constexpr std::size_t kKeptCapacity = 4 * kReadPiece;

    // Appends one piece of what `read(buffer, size)` delivers, at most kReadPiece bytes, every
    // byte kept, NUL bytes included. False when the read delivered nothing (0 or less).
    template <class Read> bool AppendPiece(Read&& read);
    void Append(std::string_view bytes);
    // Makes room for `bytes` more without moving what is held.
    void Reserve(std::size_t bytes) { m_data.reserve(m_data.size() + bytes); }
    void Clear();

    // "+OK" gives Ok, failing that "-ERR" gives Err; None while neither reply line is complete.
    // The reply taken runs from the start of the buffer through the reply line's CR LF.
    ReplyKind ClassifyReply(Reply& reply);
    // The first line that begins with "+OK" or "-ERR", whichever it is, with any lines of other
    // text before it: when commands were sent ahead, the replies behind it answer later commands.
    ReplyKind TakeFirstReply(Reply& reply);
    // Takes a multi-line body through its terminating "." line (CR LF "." CR LF, or "." CR LF
    // at the very start of the buffer for an empty body), terminator included.
    bool TakeMultiLineBody(std::string& body);
    // Takes `count` bytes from the front, as a reader that consumes raw bytes does.
    void Drop(std::size_t count) { Consume(std::min(count, size())); }
    // The bytes at the end that no CR LF has ended yet.
    std::size_t UnendedLineLength() const;

    std::string_view data() const { return std::string_view(m_data).substr(m_head); }
    std::size_t size() const { return m_data.size() - m_head; }
    bool empty() const { return size() == 0; }

private:
    // How far a search for one reply prefix got: lines before `lineStart` were complete and did
    // not begin with the prefix; no CR LF begins between `lineStart` and `crlfFrom`.
    struct LineScan {
        std::size_t lineStart = 0;
        std::size_t crlfFrom = 0;
    };

    // Takes everything through the CR LF of the first line that begins with `prefix` (an empty
    // one: with either reply word); `scan` belongs to that prefix.
    bool TakeReplyLine(std::string_view prefix, LineScan& scan, Reply& reply);
    std::size_t Find(std::string_view what, std::size_t from) const;
    void Consume(std::size_t count);
    void ReleaseData();
    static void Shift(std::size_t& position, std::size_t count);

    std::vector<char> m_piece; // one read from the connection
    std::string m_data;
    std::size_t m_head = 0; // bytes at the front that were already taken
    LineScan m_okScan;
    LineScan m_errScan;
    LineScan m_firstScan;       // of TakeFirstReply, for both prefixes
    std::size_t m_bodyFrom = 0; // no terminator begins before this position
};

template <class Read> bool ReceiveBuffer::AppendPiece(Read&& read) {
    if (m_piece.empty()) {
        m_piece.resize(kReadPiece);
    }
    const int count = read(m_piece.data(), static_cast<int>(m_piece.size()));
    if (count <= 0) {
        return false;
    }
    m_data.append(m_piece.data(), std::min(static_cast<std::size_t>(count), m_piece.size()));
    return true;
}

} // namespace quillon
