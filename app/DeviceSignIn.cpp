#include "app/DeviceSignIn.h"

#include "app/ExitStatus.h"
#include "session/QLDoc.h"

#include <utility>

namespace quillon {

int ExitStatusForSignIn(OAuthOutcome outcome) {
    switch (outcome) {
    case OAuthOutcome::Ok:
        return kExitOk;
    case OAuthOutcome::Refused:
    case OAuthOutcome::NotCompleted:
    case OAuthOutcome::SignInExpired:
    case OAuthOutcome::NotSignedIn:
        return kExitNoPerm;
    case OAuthOutcome::Unreachable:
        return kExitUnavailable;
    case OAuthOutcome::Untrusted:
    case OAuthOutcome::ProviderBroken:
        return kExitProtocol;
    case OAuthOutcome::SettingsUnusable:
    case OAuthOutcome::LocalFailure:
        return kExitConfig;
    }
    return kExitConfig; // not reached: every outcome is named above
}

DeviceSignIn::DeviceSignIn(QLDoc& doc, LineWriter write) : m_doc(doc), m_write(std::move(write)) {}

void DeviceSignIn::Start(Done done) {
    m_done = std::move(done);
    m_doc.OAuth().SignInOnDevice(
        [this](const DeviceCodePrompt& prompt) {
            m_write("to sign in, open " + prompt.verificationUri + " and enter the code " +
                    prompt.userCode);
            if (!prompt.verificationUriComplete.empty()) {
                m_write("(or open " + prompt.verificationUriComplete + ")");
            }
        },
        [this](const OAuthResult& result) {
            m_doc.AfterSignIn(result, [this](const OAuthResult& kept) { OnEnded(kept); });
        });
}

void DeviceSignIn::OnEnded(const OAuthResult& result) {
    m_doc.StoreSettings();
    if (result.outcome == OAuthOutcome::Ok) {
        m_write("signed in: the next check logs in with the new sign-in");
    } else {
        m_write("the sign-in failed: " + result.cause);
    }
    m_done(ExitStatusForSignIn(result.outcome));
}

} // namespace quillon
