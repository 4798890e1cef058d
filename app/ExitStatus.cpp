#include "app/ExitStatus.h"

namespace quillon {

int ExitStatusFor(CheckOutcome outcome) {
    switch (outcome) {
    case CheckOutcome::Succeeded:
        return kExitOk;
    case CheckOutcome::HostNotFound:
        return kExitNoHost;
    case CheckOutcome::ConnectFailed:
        return kExitUnavailable;
    case CheckOutcome::SaveFailed:
        return kExitIoError;
    case CheckOutcome::ServerSilent:
    case CheckOutcome::AnotherCopyChecking:
    case CheckOutcome::ServerBusy:
        return kExitTempFail;
    case CheckOutcome::ProtocolBroken:
        return kExitProtocol;
    case CheckOutcome::LoginRefused:
        return kExitNoPerm;
    case CheckOutcome::SettingsUnusable:
        return kExitConfig;
    }
    return kExitProtocol; // not reached: every outcome is named above
}

} // namespace quillon
