// The login of one conversation: from the server's greeting to the acceptance of the credentials,
// with the upgrade to TLS on the way when asked for. It knows nothing of what follows: each step
// says whether the login goes on, or how it ended.
#pragma once

#include "session/CheckReport.h"
#include "session/Conversation.h"
#include "session/LoginChoice.h"
#include "session/Pop3Session.h"
#include "session/SaslExchange.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// What the login waits for. A new connection (Reset) starts at AwaitGreeting; each step takes at
// most one reply and sends at most one command. The login method USER/PASS (the default) asks
// nothing before USER; every other method asks CAPA after the greeting and again once TLS is set
// up, sends UTF8 when CAPA lists it, and then logs in as ChooseLogin says. "-ERR" to the greeting
// or to a login command (USER, PASS, APOP, AUTH) ends the login refused, as the response code in
// it says (LoginRefusal); "-ERR" to CAPA means no capabilities, to UTF8 nothing; "-ERR" to STLS
// ends it refused and unsecured: nothing more may be sent.
//
//   state             waits for                          sends on "+OK"        next
//   AwaitGreeting     the greeting                       USER, STLS or CAPA    AwaitUserReply,
//                                                                              AwaitStlsReply,
//                                                                              AwaitCapaReply
//   AwaitCapaReply    the status line of CAPA            nothing               AwaitCapaListing
//   AwaitCapaListing  the capabilities through "."       STLS (before TLS),    AwaitStlsReply,
//                                                        UTF8 (listed), or     AwaitUtf8Reply,
//                                                        the login's first     (the login's)
//   AwaitStlsReply    the reply to STLS                  nothing: TLS is set   AwaitTls
//                                                        up
//   AwaitTls          TLS on the connection (not data)   USER, or CAPA         AwaitUserReply,
//                                                                              AwaitCapaReply
//   AwaitUtf8Reply    the reply to UTF8                  the login's first     (the login's)
//   AwaitUserReply    the reply to USER                  PASS                  AwaitPassReply
//   AwaitPassReply    the reply to PASS                  nothing               LoggedIn
//   AwaitApopReply    the reply to APOP                  nothing               LoggedIn
//   AwaitAuthReply    the reply to AUTH or a response:   the answer, or "*"    AwaitAuthReply,
//                     a challenge ("+ ")                 when it cannot go on  AwaitAuthCancel
//   AwaitAuthCancel   the refusal that ends a cancelled  nothing               Refused
//                     exchange
//   LoggedIn          nothing: the login has ended       nothing               -
//   Refused           nothing: the login has ended       nothing               -
//
// A login that nothing offered allows (ChooseLogin's None) ends refused before any secret is sent.
enum class LoginState : int32_t {
    AwaitGreeting,
    AwaitStlsReply,
    AwaitTls,
    AwaitUserReply,
    AwaitPassReply,
    LoggedIn,
    Refused,
    AwaitCapaReply,
    AwaitCapaListing,
    AwaitUtf8Reply,
    AwaitApopReply,
    AwaitAuthReply,
    AwaitAuthCancel,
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
    std::string cause;      // of Refused and Unsecured: why, in the words of a report
    std::string serverText; // of a refusal for a while (ServerBusy): the server's own words
};

class LoginMachine {
public:
    LoginMachine(Pop3Session& owner, Conversation& conversation)
        : m_owner(owner), m_conversation(conversation) {}
    LoginMachine(const LoginMachine&) = delete;
    LoginMachine& operator=(const LoginMachine&) = delete;

    // A new connection: waits for the greeting.
    void Reset();
    // The step of the current state, for the data received so far.
    LoginStep Step();
    // TLS is set up after STLS: the login goes on, now secure.
    void OnTlsEstablished();

    LoginState state() const { return m_state; }

private:
    void RunStep();
    // "+OK" runs `onOk`, "-ERR" ends the login refused.
    template <class OnOk> void OnLoginReply(OnOk onOk);
    void OnGreeting(const Reply& reply);
    void StepStlsReply();
    void StepCapaReply();
    void StepCapaListing();
    // CAPA has been answered: STLS, UTF8 or the login.
    void AfterCapabilities();
    bool AsksCapabilities() const;
    // Sends the first command of the login ChooseLogin picks.
    void BeginLogin();
    void SendUser();
    void SendApop();
    void StartAuth(const std::string& mechanism);
    void StepAuthReply();
    void OnChallenge(const std::string& challenge);
    void StepAuthCancel();
    void Send(std::string_view command, LoginState next);
    void Refuse(const Reply& reply);
    void RefuseBeforeSending(std::string cause);
    SaslCredentials Credentials();

    Pop3Session& m_owner;
    Conversation& m_conversation;
    LoginState m_state = LoginState::AwaitGreeting;
    LoginStep m_step;           // what the running step came to
    std::string m_timestamp;    // the greeting's APOP time stamp, if any
    std::string m_capabilities; // the last CAPA listing; empty when none was asked or given
    bool m_secure = false;      // TLS is in effect
    std::string m_mechanism;    // of the AUTH under way
    std::unique_ptr<SaslExchange> m_sasl;
    std::optional<std::string> m_deferredResponse; // for the first challenge (RFC 5034)
    std::string m_cancelled;                       // why the exchange was cancelled
};

} // namespace quillon
