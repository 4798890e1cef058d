// "quillon --authorize": signs the mailbox in with OAuth 2.0 on another device (the device
// authorization grant) without a window. The address and the code go to standard error, and how
// the sign-in ended becomes the exit status: 0 signed in, 77 refused or expired, 69 the provider
// could not be reached, 78 the settings are incomplete or the sign-in cannot be kept.
#pragma once

#include "session/OAuthResult.h"

#include <functional>
#include <string>

namespace quillon {

class QLDoc;

int ExitStatusForSignIn(OAuthOutcome outcome);

class DeviceSignIn {
public:
    using LineWriter = std::function<void(const std::string& line)>;
    using Done = std::function<void(int exitStatus)>;

    // `doc` holds the provider settings (the command line laid over them) and outlives this.
    DeviceSignIn(QLDoc& doc, LineWriter write);

    // Starts the sign-in; `done` is called once, from the event loop. The settings are stored
    // at its end, the command line's with them, as after a check.
    void Start(Done done);

private:
    void OnEnded(const OAuthResult& result);

    QLDoc& m_doc;
    LineWriter m_write;
    Done m_done;
};

} // namespace quillon
