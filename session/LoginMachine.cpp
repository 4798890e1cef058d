#include "session/LoginMachine.h"

#include "session/Apop.h"
#include "session/Capabilities.h"
#include "session/LoginRefusal.h"
#include "session/SecurityFailure.h"

#include <utility>

namespace quillon {

void LoginMachine::Reset() {
    m_state = LoginState::AwaitGreeting;
    m_timestamp.clear();
    m_capabilities.clear();
    m_secure = m_owner.UsesPop3s();
    m_mechanism.clear();
    m_sasl.reset();
    m_deferredResponse.reset();
    m_cancelled.clear();
}

LoginStep LoginMachine::Step() {
    m_step = {};
    RunStep();
    return std::exchange(m_step, {});
}

void LoginMachine::RunStep() {
    switch (m_state) {
    case LoginState::AwaitGreeting:
        return OnLoginReply([this](const Reply& reply) { OnGreeting(reply); });
    case LoginState::AwaitCapaReply:
        return StepCapaReply();
    case LoginState::AwaitCapaListing:
        return StepCapaListing();
    case LoginState::AwaitStlsReply:
        return StepStlsReply();
    case LoginState::AwaitTls:
        // Nothing has been asked since STLS: what arrives before TLS is set up answers nothing.
        m_conversation.buffer().Clear();
        return;
    case LoginState::AwaitUtf8Reply:
        // A server that lists UTF8 and then refuses it is logged in to all the same.
        return m_conversation.OnReply([this](const Reply&) { BeginLogin(); },
                                      [this](const Reply&) { BeginLogin(); });
    case LoginState::AwaitUserReply:
        return OnLoginReply([this](const Reply&) {
            Send("PASS " + m_owner.Password() + "\r\n", LoginState::AwaitPassReply);
        });
    case LoginState::AwaitPassReply:
    case LoginState::AwaitApopReply:
        return OnLoginReply([this](const Reply&) {
            m_state = LoginState::LoggedIn;
            m_step.end = LoginEnd::LoggedIn;
        });
    case LoginState::AwaitAuthReply:
        return StepAuthReply();
    case LoginState::AwaitAuthCancel:
        return StepAuthCancel();
    case LoginState::LoggedIn:
    case LoginState::Refused:
        return;
    }
}

template <class OnOk> void LoginMachine::OnLoginReply(OnOk onOk) {
    m_conversation.OnReply(onOk, [this](const Reply& reply) { Refuse(reply); });
}

bool LoginMachine::AsksCapabilities() const {
    return m_owner.Method() != LoginMethod::UserPass;
}

void LoginMachine::OnGreeting(const Reply& reply) {
    m_timestamp = GreetingTimestamp(Conversation::CauseText(reply));
    if (AsksCapabilities()) {
        Send("CAPA\r\n", LoginState::AwaitCapaReply);
    } else if (m_owner.UsesStls()) {
        Send("STLS\r\n", LoginState::AwaitStlsReply);
    } else {
        SendUser();
    }
}

// A server that does not know CAPA says so with "-ERR": it names no capabilities.
void LoginMachine::StepCapaReply() {
    m_conversation.OnReply(
        [this](const Reply&) {
            m_state = LoginState::AwaitCapaListing;
            StepCapaListing();
        },
        [this](const Reply&) {
            m_capabilities.clear();
            AfterCapabilities();
        });
}

void LoginMachine::StepCapaListing() {
    if (m_conversation.TakeCapabilities(m_capabilities)) {
        AfterCapabilities();
    }
}

// The capabilities of a plain connection are not trusted beyond STLS: they are asked again over
// TLS (RFC 2595, section 4).
void LoginMachine::AfterCapabilities() {
    if (m_owner.UsesStls() && !m_secure) {
        Send("STLS\r\n", LoginState::AwaitStlsReply);
    } else if (OffersCapability(m_capabilities, "UTF8")) {
        Send("UTF8\r\n", LoginState::AwaitUtf8Reply); // RFC 6856: before the login
    } else {
        BeginLogin();
    }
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
                      std::string(kStlsRefusedReason) + ": " + Conversation::CauseText(reply),
                      std::string()};
        });
}

void LoginMachine::OnTlsEstablished() {
    if (m_state != LoginState::AwaitTls) {
        return;
    }
    m_secure = true;
    m_capabilities.clear();
    if (AsksCapabilities()) {
        Send("CAPA\r\n", LoginState::AwaitCapaReply);
    } else {
        SendUser();
    }
}

void LoginMachine::BeginLogin() {
    const ServerOffer offer{m_timestamp, SaslMechanismsOffered(m_capabilities), m_secure};
    const LoginPlan plan = ChooseLogin(m_owner.Method(), m_owner.SaslMechanism(), offer);
    switch (plan.kind) {
    case LoginKind::UserPass:
        return SendUser();
    case LoginKind::Apop:
        return SendApop();
    case LoginKind::Sasl:
        return StartAuth(plan.mechanism);
    case LoginKind::None:
        return RefuseBeforeSending(plan.why);
    }
}

void LoginMachine::SendUser() {
    Send("USER " + std::string(GetText(m_owner.Settings().userName)) + "\r\n",
         LoginState::AwaitUserReply);
}

void LoginMachine::SendApop() {
    Send("APOP " + std::string(GetText(m_owner.Settings().userName)) + " " +
             ApopDigest(m_timestamp, m_owner.Password()) + "\r\n",
         LoginState::AwaitApopReply);
}

SaslCredentials LoginMachine::Credentials() {
    const SettingsRecord& settings = m_owner.Settings();
    return {std::string(GetText(settings.userName)), m_owner.Password(), m_owner.AccessToken(),
            std::string(GetText(settings.host)), settings.port};
}

// The mechanism's first message goes on the AUTH line when it fits there (RFC 5034), else it
// answers the server's first, empty, challenge.
void LoginMachine::StartAuth(const std::string& mechanism) {
    m_mechanism = mechanism;
    m_sasl = MakeSaslExchange(mechanism, Credentials());
    const SaslStep start = m_sasl->Start();
    if (start.kind == SaslStep::Kind::Cancel) {
        return RefuseBeforeSending("the login with " + mechanism +
                                   " cannot begin: " + start.problem);
    }
    if (InitialResponseDeferred(mechanism, start)) {
        m_deferredResponse = start.response;
    }
    Send(AuthCommand(mechanism, start), LoginState::AwaitAuthReply);
}

void LoginMachine::StepAuthReply() {
    m_conversation.OnAuthReply(
        [this](const Reply&) {
            m_state = LoginState::LoggedIn;
            m_step.end = LoginEnd::LoggedIn;
        },
        [this](const Reply& reply) { Refuse(reply); },
        [this](const std::string& challenge) { OnChallenge(challenge); });
}

// A challenge that cannot be answered (not base64, a server that does not prove itself) ends the
// exchange with "*"; the server's refusal then ends the login.
void LoginMachine::OnChallenge(const std::string& challenge) {
    if (m_deferredResponse) {
        m_conversation.SendContinuation(*std::exchange(m_deferredResponse, std::nullopt) + "\r\n");
        return;
    }
    const SaslStep answer = m_sasl->Answer(challenge);
    if (answer.kind == SaslStep::Kind::Respond) {
        m_conversation.SendContinuation(answer.response + "\r\n");
        return;
    }
    m_cancelled = answer.problem;
    m_state = LoginState::AwaitAuthCancel;
    m_conversation.SendContinuation("*\r\n");
}

void LoginMachine::StepAuthCancel() {
    const auto end = [this] {
        m_state = LoginState::Refused;
        m_step = {LoginEnd::Refused, CheckOutcome::ProtocolBroken,
                  "the login with " + m_mechanism + " was cancelled: " + m_cancelled,
                  std::string()};
    };
    m_conversation.OnAuthReply([end](const Reply&) { end(); }, [end](const Reply&) { end(); },
                               [end](const std::string&) { end(); });
}

void LoginMachine::Send(std::string_view command, LoginState next) {
    m_state = next;
    m_conversation.Send(command);
}

// What the server refused decides the outcome: the greeting is the server's, a login command's
// refusal is what its response code says (the credentials, when it says nothing).
void LoginMachine::Refuse(const Reply& reply) {
    const bool loginCommand = m_state != LoginState::AwaitGreeting;
    const LoginRefusal refusal = ClassifyLoginRefusal(reply.line());
    std::string cause = m_conversation.RefusalCause(reply);
    if (m_sasl && !m_sasl->RefusalDetail().empty()) {
        cause += " (" + m_sasl->RefusalDetail() + ")";
    }
    m_step = {LoginEnd::Refused, loginCommand ? refusal.outcome : CheckOutcome::ProtocolBroken,
              std::move(cause), refusal.serverText};
    m_state = LoginState::Refused;
}

// Nothing offered may be used: the login ends before any secret is sent.
void LoginMachine::RefuseBeforeSending(std::string cause) {
    m_step = {LoginEnd::Refused, CheckOutcome::ProtocolBroken, std::move(cause), std::string()};
    m_state = LoginState::Refused;
}

} // namespace quillon
