// The login of one conversation: from the server's greeting to the acceptance of the password,
// with the upgrade to TLS on the way when asked for. It knows nothing of what follows: each step
// says whether the login goes on, or how it ended.
#pragma once

#include "session/CheckReport.h"
#include "session/Conversation.h"
#include "session/Pop3Session.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

// What the login waits for. A new connection (Reset) starts at AwaitGreeting; each step takes at
// most one reply and sends at most one command. "-ERR" to the greeting, USER or PASS ends the
// login refused; "-ERR" to STLS ends it refused and unsecured: nothing more may be sent.
//
//   state           waits for                          sends on "+OK"      next
//   AwaitGreeting   the greeting                       USER, or STLS       AwaitUserReply,
//                                                      when upgrading      AwaitStlsReply
//   AwaitStlsReply  the reply to STLS                  nothing: TLS is     AwaitTls
//                                                      set up
//   AwaitTls        TLS on the connection (not data)   USER, once secure   AwaitUserReply
//   AwaitUserReply  the reply to USER                  PASS                AwaitPassReply
//   AwaitPassReply  the reply to PASS                  nothing             LoggedIn
//   LoggedIn        nothing: the login has ended       nothing             -
//   Refused         nothing: the login has ended       nothing             -
enum class LoginState : int32_t {
    AwaitGreeting,
    AwaitStlsReply,
    AwaitTls,
    AwaitUserReply,
    AwaitPassReply,
    LoggedIn,
    Refused,
};

// How a step left the login.
enum class LoginEnd {
    Going,     // not ended: waiting for more data, or for TLS
    LoggedIn,  // the server accepted the login: the conversation goes on
    Refused,   // the server refused the login: the check fails as `outcome` says
    Unsecured, // the connection cannot be made secure: nothing more may be sent
};

struct LoginStep {
    LoginEnd end = LoginEnd::Going;
    CheckOutcome outcome = CheckOutcome::Succeeded; // of Refused
    std::string cause; // of Refused and Unsecured: why, in the words of a report
};

class LoginMachine {
public:
    LoginMachine(Pop3Session& owner, Conversation& conversation)
        : m_owner(owner), m_conversation(conversation) {}
    LoginMachine(const LoginMachine&) = delete;
    LoginMachine& operator=(const LoginMachine&) = delete;

    // A new connection: waits for the greeting.
    void Reset() { m_state = LoginState::AwaitGreeting; }
    // The step of the current state, for the data received so far.
    LoginStep Step();
    // TLS is set up after STLS: the login goes on, now secure.
    void OnTlsEstablished();

    LoginState state() const { return m_state; }

private:
    void RunStep();
    // "+OK" runs `onOk`, "-ERR" ends the login refused.
    template <class OnOk> void OnLoginReply(OnOk onOk);
    void StepStlsReply();
    void SendUser();
    void Send(std::string_view command, LoginState next);
    void Refuse(const Reply& reply);

    Pop3Session& m_owner;
    Conversation& m_conversation;
    LoginState m_state = LoginState::AwaitGreeting;
    LoginStep m_step; // what the running step came to
};

} // namespace quillon
