#include "session/LoginMachine.h"

#include "session/SecurityFailure.h"

#include <utility>

namespace quillon {

LoginStep LoginMachine::Step() {
    m_step = {};
    RunStep();
    return std::exchange(m_step, {});
}

void LoginMachine::RunStep() {
    switch (m_state) {
    case LoginState::AwaitGreeting:
        return OnLoginReply([this](const Reply&) {
            if (m_owner.UsesStls()) {
                Send("STLS\r\n", LoginState::AwaitStlsReply);
            } else {
                SendUser();
            }
        });
    case LoginState::AwaitStlsReply:
        return StepStlsReply();
    case LoginState::AwaitTls:
        // Nothing has been asked since STLS: what arrives before TLS is set up answers nothing.
        m_conversation.buffer().Clear();
        return;
    case LoginState::AwaitUserReply:
        return OnLoginReply([this](const Reply&) {
            Send("PASS " + m_owner.Password() + "\r\n", LoginState::AwaitPassReply);
        });
    case LoginState::AwaitPassReply:
        return OnLoginReply([this](const Reply&) {
            m_state = LoginState::LoggedIn;
            m_step.end = LoginEnd::LoggedIn;
        });
    case LoginState::LoggedIn:
    case LoginState::Refused:
        return;
    }
}

template <class OnOk> void LoginMachine::OnLoginReply(OnOk onOk) {
    m_conversation.OnReply(onOk, [this](const Reply& reply) { Refuse(reply); });
}

// After "+OK" nothing more is read in the clear: what came behind the reply is thrown away (a
// man in the middle could have put it there) and the login waits for TLS. A refusal, or a server
// that does not know STLS, ends the attempt before anything of the login is sent.
void LoginMachine::StepStlsReply() {
    m_conversation.OnReply(
        [this](const Reply&) {
            m_conversation.buffer().Clear();
            m_state = LoginState::AwaitTls;
            m_owner.StartTls();
        },
        [this](const Reply& reply) {
            m_conversation.buffer().Clear();
            m_state = LoginState::Refused;
            m_step = {LoginEnd::Unsecured, CheckOutcome::ProtocolBroken,
                      std::string(kStlsRefusedReason) + ": " + Conversation::CauseText(reply)};
        });
}

void LoginMachine::OnTlsEstablished() {
    if (m_state == LoginState::AwaitTls) {
        SendUser();
    }
}

void LoginMachine::SendUser() {
    Send("USER " + std::string(GetText(m_owner.Settings().userName)) + "\r\n",
         LoginState::AwaitUserReply);
}

void LoginMachine::Send(std::string_view command, LoginState next) {
    m_state = next;
    m_conversation.Send(command);
}

// The user name and password are the user's to mend; a refused greeting is the server's.
void LoginMachine::Refuse(const Reply& reply) {
    const bool credentials =
        m_state == LoginState::AwaitUserReply || m_state == LoginState::AwaitPassReply;
    m_step = {LoginEnd::Refused,
              credentials ? CheckOutcome::LoginRefused : CheckOutcome::ProtocolBroken,
              m_conversation.RefusalCause(reply)};
    m_state = LoginState::Refused;
}

} // namespace quillon
