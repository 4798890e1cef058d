// What the POP3 engine needs of the document that owns it.
#pragma once

#include "session/CheckReport.h"
#include "settings/LoginMethod.h"
#include "settings/SettingsRecord.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

class Pop3Session {
public:
    virtual SettingsRecord& Settings() = 0;
    // The password of this check's login: by default the record's.
    virtual std::string Password() { return std::string(GetText(Settings().password)); }
    // How this check logs in, and with method Sasl the mechanism: by default USER and PASS.
    virtual LoginMethod Method() const { return LoginMethod::UserPass; }
    virtual std::string SaslMechanism() const { return {}; }
    // The OAuth 2.0 access token of this check's login, with method OAuth2.
    virtual std::string AccessToken() { return {}; }
    // Reads what has arrived on the connection: the count of bytes read, 0 or less for none.
    virtual int Receive(char* buffer, int size) = 0;
    // Sends one command line and restarts the reply time-out.
    virtual void SendCommand(std::string_view text) = 0;
    // Shuts the connection down without QUIT; back to Idle.
    virtual void CloseConnection() = 0;
    // Reports the check's result, stamps lastCheckTime, stores the settings, counts down polls.
    virtual void EndCheck(bool ok, int32_t retrievedCount) = 0;
    // Why the running check is failing (the first reason noted counts); EndCheck reports it.
    virtual void NoteFailure(CheckOutcome outcome, std::string cause) = 0;
    // The server refused the login for a while, in these words: EndCheck says the server is
    // busy, and the next attempt is held off.
    virtual void NoteServerBusy(std::string text) = 0;
    // Whether the conversation is upgraded to TLS with STLS before the login.
    virtual bool UsesStls() const = 0;
    // Whether the connection is TLS from its first byte (POP3S).
    virtual bool UsesPop3s() const { return false; }
    // The server accepted STLS: sets up TLS on the connection, throwing away what arrived in the
    // clear. The engine's OnTlsEstablished follows, or the attempt ends without it.
    virtual void StartTls() = 0;
    // The connection cannot be made secure: ends the attempt at once, without a word more to the
    // server and without EndCheck.
    virtual void FailSecurity(std::string cause) = 0;
    // The body of the `number`th of the `count` new messages the listing holds begins to arrive.
    virtual void NoteProgress(int32_t number, int32_t count) = 0;
    // The server refused QUIT after deletions were asked for: it did not carry them out. The
    // messages were received and stay known; EndCheck says that they were not removed.
    virtual void NoteRemovalRefused(std::string cause) = 0;

protected:
    ~Pop3Session() = default;
};

} // namespace quillon
