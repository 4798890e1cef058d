// What the login and the retrieval share of one POP3 conversation: the bytes received, the command
// the next reply answers, and the taking of replies within their limits. A reply past its limit
// ends the check at once.
#pragma once

#include "session/CheckReport.h"
#include "session/Pop3Session.h"
#include "session/ReceiveBuffer.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quillon {

// Ends the check at once, as failed, when the server breaks the conversation: nothing more is
// sent or read.
class ConversationBreak {
public:
    virtual void EndAtOnce(CheckOutcome outcome, std::string cause) = 0;

protected:
    ~ConversationBreak() = default;
};

class Conversation {
public:
    Conversation(Pop3Session& owner, ConversationBreak& onBreak)
        : m_owner(owner), m_break(onBreak) {}
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    // A new connection: nothing received, nothing asked, one command at a time.
    void Reset();
    // Sends one command line; the next reply answers it.
    void Send(std::string_view command);
    // Sends a line of an exchange under way (a response to an AUTH challenge): reports still name
    // the command that began it, and never the line, which may carry a secret.
    void SendContinuation(std::string_view line) { m_owner.SendCommand(line); }
    // The next reply answers an earlier command: with commands sent ahead, the oldest unanswered.
    void ExpectReplyTo(std::string_view verb) { m_lastVerb.assign(verb); }

    // Takes the reply and runs `onOk` or `onErr` on it; nothing while no reply line is complete.
    // A reply that is too long ends the check instead.
    template <class OnOk, class OnErr> void OnReply(OnOk onOk, OnErr onErr);
    // Takes the reply to AUTH or to a response (RFC 5034) and runs `onOk`, `onErr` or, for a
    // challenge ("+", a blank and base64), `onChallenge` with the base64 text. Lines of other
    // text before it are passed over, as before any reply.
    template <class OnOk, class OnErr, class OnChallenge>
    void OnAuthReply(OnOk onOk, OnErr onErr, OnChallenge onChallenge);
    // Takes a listing through its "." line, each line bounded like a single-line reply; true once
    // it is whole. A longer line ends the check.
    bool TakeListing(std::string& listing);
    // Takes a capability listing through its "." line; true once it is whole. The capabilities
    // are few: a listing of more than kLineLimit bytes ends the check.
    bool TakeCapabilities(std::string& capabilities);

    // The base64 text of a challenge line: after "+" and its blank, without CR LF.
    static std::string ChallengeText(const Reply& reply);
    // The reply line for a report: without its CR LF, at most kCauseLimit bytes.
    static std::string CauseText(const Reply& reply);
    // What was refused, in the server's words: the command the reply answers, or, before any
    // command, the connection.
    std::string RefusalCause(const Reply& reply) const;

    ReceiveBuffer& buffer() { return m_buffer; }
    // How many commands may await their replies at a time.
    std::size_t window() const { return m_window; }
    void SetWindow(std::size_t window) { m_window = window; }

    // The longest single-line reply, or line of a listing, that the conversation waits for; also
    // the most a capability listing may hold.
    static constexpr std::size_t kLineLimit = std::size_t{64} * 1024;

private:
    enum class AuthReplyKind { None, Ok, Err, Challenge };

    ReplyKind TakeReply(Reply& reply);
    AuthReplyKind TakeAuthReply(Reply& reply);
    // A single-line reply (the one taken, or with none the data waiting) that is longer than
    // kLineLimit ends the check; true when it did.
    bool EndIfReplyTooLong(const Reply* reply);

    Pop3Session& m_owner;
    ConversationBreak& m_break;
    ReceiveBuffer m_buffer;
    std::size_t m_window = 1;
    std::string m_lastVerb; // of the command the next reply answers, for reports
    // The most of a server's reply line that a report repeats.
    static constexpr std::size_t kCauseLimit = 200;
};

template <class OnOk, class OnErr> void Conversation::OnReply(OnOk onOk, OnErr onErr) {
    Reply reply;
    const ReplyKind kind = TakeReply(reply);
    if (EndIfReplyTooLong(kind == ReplyKind::None ? nullptr : &reply)) {
        return;
    }
    switch (kind) {
    case ReplyKind::Ok:
        onOk(reply);
        return;
    case ReplyKind::Err:
        onErr(reply);
        return;
    case ReplyKind::None:
        return;
    }
}

template <class OnOk, class OnErr, class OnChallenge>
void Conversation::OnAuthReply(OnOk onOk, OnErr onErr, OnChallenge onChallenge) {
    Reply reply;
    const AuthReplyKind kind = TakeAuthReply(reply);
    if (EndIfReplyTooLong(kind == AuthReplyKind::None ? nullptr : &reply)) {
        return;
    }
    switch (kind) {
    case AuthReplyKind::Ok:
        onOk(reply);
        return;
    case AuthReplyKind::Err:
        onErr(reply);
        return;
    case AuthReplyKind::Challenge:
        onChallenge(ChallengeText(reply));
        return;
    case AuthReplyKind::None:
        return;
    }
}

} // namespace quillon
