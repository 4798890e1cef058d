// The exit statuses of the program (the sysexits values), and the status a check's outcome gives.
#pragma once

#include "session/CheckReport.h"

namespace quillon {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 64;       // an unknown option
inline constexpr int kExitNoHost = 68;      // the host name did not resolve
inline constexpr int kExitUnavailable = 69; // no connection
inline constexpr int kExitIoError = 74;     // a message could not be saved
inline constexpr int kExitTempFail = 75;    // the server stopped answering; try again later
inline constexpr int kExitProtocol = 76;    // the server broke the protocol or refused a command
inline constexpr int kExitNoPerm = 77;      // the user name or the password was refused
inline constexpr int kExitConfig = 78;      // the settings cannot be used

int ExitStatusFor(CheckOutcome outcome);

} // namespace quillon
