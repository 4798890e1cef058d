// A POP3 mailbox as a server keeps it: numbered messages with unique ids, deletions carried out
// on QUIT. Answers one command line at a time; knows nothing of connections.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillon::test {

struct MailboxMessage {
    std::string uid;
    std::string content; // as delivered: CR LF line ends, nothing stuffed
};

class Pop3Mailbox {
public:
    // What a session begins with.
    static constexpr std::string_view kGreeting = "+OK scripted POP3 server ready\r\n";

    explicit Pop3Mailbox(std::vector<MailboxMessage> messages = {}, std::string password = "");

    // Starts a new session: numbers and marks begin afresh.
    void BeginSession();
    // The reply to one command line (without its CR LF); `endsSession` is set after QUIT.
    std::string Answer(const std::string& line, bool& endsSession);

    // CAPA names PIPELINING; otherwise CAPA is an unknown command, as on a server without it.
    void OfferPipelining() { m_pipelining = true; }
    bool offersPipelining() const { return m_pipelining; }

    void Add(MailboxMessage message) { m_messages.push_back(std::move(message)); }
    // Takes the message with this id out of the mailbox, as another client's DELE and QUIT would.
    void Remove(const std::string& uid);
    const std::vector<MailboxMessage>& messages() const { return m_messages; }

    // The multi-line form of a message: dot-stuffed, ending in CR LF "." CR LF.
    static std::string Stuffed(const std::string& content);
    // The UIDL listing body that the mailbox sends now, terminator included.
    std::string Listing() const;

private:
    std::string AnswerStat() const;
    std::string AnswerRetr(const std::string& argument) const;
    std::string AnswerDele(const std::string& argument);
    std::string AnswerQuit();
    // The message number in `argument` when it names a message of this session; 0 otherwise.
    std::size_t MessageNumber(const std::string& argument) const;

    std::vector<MailboxMessage> m_messages;
    std::vector<bool> m_marked;
    std::string m_password;
    bool m_loggedIn = false;
    bool m_pipelining = false;
};

} // namespace quillon::test
