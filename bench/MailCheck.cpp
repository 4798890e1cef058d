#include "bench/MailCheck.h"

#include "bench/ReplyScanner.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

namespace quillon::bench {

namespace {

namespace fs = std::filesystem;

// Takes one message's bytes as received and what it should be; empty when they are the same.
class MessageTally {
public:
    explicit MessageTally(const BenchMailbox& mailbox)
        : m_mailbox(mailbox), m_seen(mailbox.count() + std::size_t{1}, false) {}

    std::string Add(std::string_view bytes, const std::string& where) {
        const uint32_t number = BenchMailbox::NumberOf(bytes);
        if (number == 0 || number > m_mailbox.count()) {
            return where + " is none of the mailbox's messages";
        }
        if (m_seen[number]) {
            return where + " holds message " + std::to_string(number) + " a second time";
        }
        m_seen[number] = true;
        return Difference(bytes, m_mailbox.Message(number), where);
    }

    std::string Missing() const {
        const auto unseen = std::find(m_seen.begin() + 1, m_seen.end(), false);
        return unseen == m_seen.end()
                   ? std::string()
                   : "message " + std::to_string(unseen - m_seen.begin()) + " was not received";
    }

private:
    static std::string Difference(std::string_view got, std::string_view wanted,
                                  const std::string& where) {
        if (got == wanted) {
            return "";
        }
        const auto differs = std::mismatch(got.begin(), got.end(), wanted.begin(), wanted.end());
        return where + " differs from the message delivered at byte " +
               std::to_string(differs.first - got.begin()) + " (" + std::to_string(got.size()) +
               " bytes, not " + std::to_string(wanted.size()) + ")";
    }

    const BenchMailbox& m_mailbox;
    std::vector<bool> m_seen;
};

// A body as the server sent it, less the "." that stuffing put before lines beginning with ".".
std::string Unstuffed(std::string_view body) {
    std::string message;
    message.reserve(body.size());
    std::size_t position = 0;
    while (position < body.size()) {
        position += body[position] == '.' ? 1 : 0;
        const std::size_t lineEnd = body.find("\r\n", position);
        const std::size_t next = lineEnd == std::string_view::npos ? body.size() : lineEnd + 2;
        message.append(body.substr(position, next - position));
        position = next;
    }
    return message;
}

// Reads the replies of one conversation from the front of a stream.
class StreamReader {
public:
    explicit StreamReader(std::string_view stream) : m_rest(stream) {}

    // One whole reply of `shape` that began "+OK"; its body into `body` when asked.
    bool TakeOk(ReplyShape shape, std::string* body = nullptr) {
        m_scanner.Begin(shape, body);
        m_rest.remove_prefix(m_scanner.Take(m_rest));
        return m_scanner.complete() && m_scanner.ok();
    }
    bool AtEnd() const { return m_rest.empty(); }

private:
    std::string_view m_rest;
    ReplyScanner m_scanner;
};

std::size_t LineCount(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string CheckMessages(StreamReader& reader, const BenchMailbox& mailbox) {
    MessageTally tally(mailbox);
    std::string body;
    for (uint32_t i = 1; i <= mailbox.count(); ++i) {
        body.clear();
        if (!reader.TakeOk(ReplyShape::MultiLine, &body)) {
            return "RETR reply " + std::to_string(i) + " is missing or refused";
        }
        if (std::string fault = tally.Add(Unstuffed(body), "RETR reply " + std::to_string(i));
            !fault.empty()) {
            return fault;
        }
    }
    return tally.Missing();
}

} // namespace

std::string CheckSavedFolder(const std::string& folder, const BenchMailbox& mailbox) {
    MessageTally tally(mailbox);
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file()) {
            return "the mail folder holds " + name + ", which is not a file";
        }
        if (std::string fault = tally.Add(test::ReadFileBytes(entry.path().string()), name);
            !fault.empty()) {
            return fault;
        }
    }
    return error ? "cannot read the mail folder " + folder : tally.Missing();
}

std::string CheckReceivedStream(const std::string& file, const BenchMailbox& mailbox,
                                bool retrieved) {
    const std::string stream = test::ReadFileBytes(file);
    StreamReader reader(stream);
    std::string listing;
    if (!reader.TakeOk(ReplyShape::SingleLine) || !reader.TakeOk(ReplyShape::SingleLine) ||
        !reader.TakeOk(ReplyShape::SingleLine) || !reader.TakeOk(ReplyShape::MultiLine, &listing)) {
        return "the login or the listing is missing or refused";
    }
    if (LineCount(listing) != mailbox.count()) {
        return "the listing has " + std::to_string(LineCount(listing)) + " entries";
    }
    if (std::string fault = retrieved ? CheckMessages(reader, mailbox) : ""; !fault.empty()) {
        return fault;
    }
    return reader.TakeOk(ReplyShape::SingleLine) && reader.AtEnd()
               ? ""
               : "the reply to QUIT is missing, or more follows it";
}

std::string ReceivedListing(const std::string& file) {
    const std::string stream = test::ReadFileBytes(file);
    StreamReader reader(stream);
    std::string listing;
    if (!reader.TakeOk(ReplyShape::SingleLine) || !reader.TakeOk(ReplyShape::SingleLine) ||
        !reader.TakeOk(ReplyShape::SingleLine) || !reader.TakeOk(ReplyShape::MultiLine, &listing)) {
        return "";
    }
    return listing.append(".\r\n");
}

std::string CheckEmptyFolder(const std::string& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return "cannot read the mail folder " + folder;
    }
    return entries == fs::directory_iterator()
               ? ""
               : "the mail folder holds " + entries->path().filename().string();
}

} // namespace quillon::bench
