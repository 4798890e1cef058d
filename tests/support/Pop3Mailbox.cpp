#include "tests/support/Pop3Mailbox.h"

#include <cctype>

namespace quillon::test {

namespace {

std::string Verb(const std::string& line) {
    std::string verb = line.substr(0, line.find(' '));
    for (char& c : verb) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return verb;
}

std::string Argument(const std::string& line) {
    const std::size_t space = line.find(' ');
    return space == std::string::npos ? std::string() : line.substr(space + 1);
}

} // namespace

Pop3Mailbox::Pop3Mailbox(std::vector<MailboxMessage> messages, std::string password)
    : m_messages(std::move(messages)), m_password(std::move(password)) {
    BeginSession();
}

void Pop3Mailbox::BeginSession() {
    m_marked.assign(m_messages.size(), false);
    m_loggedIn = false;
}

std::string Pop3Mailbox::Answer(const std::string& line, bool& endsSession) {
    endsSession = false;
    const std::string verb = Verb(line);
    if (verb == "QUIT") {
        endsSession = true;
        return AnswerQuit();
    }
    if (verb == "CAPA" && m_pipelining) {
        return "+OK capability list follows\r\nUIDL\r\nPIPELINING\r\n.\r\n";
    }
    if (verb == "USER") {
        return "+OK send the password\r\n";
    }
    if (verb == "PASS") {
        m_loggedIn = m_password.empty() || Argument(line) == m_password;
        return m_loggedIn ? "+OK logged in\r\n" : "-ERR authentication failed\r\n";
    }
    if (!m_loggedIn) {
        return "-ERR not logged in\r\n";
    }
    if (verb == "STAT") {
        return AnswerStat();
    }
    if (verb == "UIDL" && Argument(line).empty()) {
        return "+OK unique-id listing follows\r\n" + Listing();
    }
    if (verb == "RETR") {
        return AnswerRetr(Argument(line));
    }
    if (verb == "DELE") {
        return AnswerDele(Argument(line));
    }
    return "-ERR unknown command\r\n";
}

void Pop3Mailbox::Remove(const std::string& uid) {
    std::erase_if(m_messages, [&uid](const MailboxMessage& message) { return message.uid == uid; });
    BeginSession();
}

std::string Pop3Mailbox::AnswerStat() const {
    std::size_t count = 0;
    std::size_t octets = 0;
    for (std::size_t i = 0; i < m_messages.size(); ++i) {
        if (!m_marked[i]) {
            ++count;
            octets += m_messages[i].content.size();
        }
    }
    return "+OK " + std::to_string(count) + " " + std::to_string(octets) + "\r\n";
}

std::string Pop3Mailbox::Listing() const {
    std::string listing;
    for (std::size_t i = 0; i < m_messages.size(); ++i) {
        if (!m_marked[i]) {
            listing += std::to_string(i + 1) + " " + m_messages[i].uid + "\r\n";
        }
    }
    return listing + ".\r\n";
}

std::size_t Pop3Mailbox::MessageNumber(const std::string& argument) const {
    if (argument.empty() || argument.size() > 9) {
        return 0;
    }
    for (char c : argument) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return 0;
        }
    }
    const std::size_t number = std::stoul(argument);
    if (number == 0 || number > m_messages.size() || m_marked[number - 1]) {
        return 0;
    }
    return number;
}

std::string Pop3Mailbox::AnswerRetr(const std::string& argument) const {
    const std::size_t number = MessageNumber(argument);
    if (number == 0) {
        return "-ERR no such message\r\n";
    }
    const std::string& content = m_messages[number - 1].content;
    return "+OK " + std::to_string(content.size()) + " octets\r\n" + Stuffed(content);
}

std::string Pop3Mailbox::AnswerDele(const std::string& argument) {
    const std::size_t number = MessageNumber(argument);
    if (number == 0) {
        return "-ERR no such message\r\n";
    }
    m_marked[number - 1] = true;
    return "+OK message deleted\r\n";
}

std::string Pop3Mailbox::AnswerQuit() {
    if (m_loggedIn) {
        std::vector<MailboxMessage> kept;
        for (std::size_t i = 0; i < m_messages.size(); ++i) {
            if (!m_marked[i]) {
                kept.push_back(std::move(m_messages[i]));
            }
        }
        m_messages = std::move(kept);
    }
    BeginSession();
    return "+OK bye\r\n";
}

std::string Pop3Mailbox::Stuffed(const std::string& content) {
    std::string out;
    out.reserve(content.size() + content.size() / 64 + 8);
    bool lineStart = true;
    for (char c : content) {
        if (lineStart && c == '.') {
            out += '.';
        }
        out += c;
        lineStart = c == '\n';
    }
    if (!out.empty() && !out.ends_with("\r\n")) {
        out += "\r\n";
    }
    return out + ".\r\n";
}

} // namespace quillon::test
