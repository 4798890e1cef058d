#include "app/settings/SignInSection.h"

#include "app/Browser.h"
#include "app/settings/PageText.h"
#include "session/OAuthSettingsCheck.h"
#include "session/QLDoc.h"
#include "settings/OAuthProviderStorage.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <array>

namespace quillon {

namespace {

const char* const kOverTlsOnly =
    "OAuth 2.0 is used over TLS only: choose STLS or POP3S as the Security.";
const char* const kSigningIn = "Finish the sign-in in the browser...";
const char* const kSignedIn = "Signed in: the checks use this sign-in.";
const char* const kSignInFailed = "The sign-in failed: ";

QString Text(const std::string& text) {
    return FromRecordText(text);
}

} // namespace

SignInSection::SignInSection(const Controls& controls, QLDoc& doc, QObject* parent)
    : QObject(parent), m_controls(controls), m_doc(doc) {
    m_controls.passwordCommand->setMaxLength(EditLength(kPasswordCommandLimit));
    for (QLineEdit* edit :
         {m_controls.clientId, m_controls.clientSecret, m_controls.authorizationUrl,
          m_controls.tokenUrl, m_controls.deviceUrl, m_controls.scope}) {
        edit->setMaxLength(EditLength(kOAuthSettingLimit));
    }
    connect(m_controls.method, &QComboBox::currentIndexChanged, this,
            &SignInSection::OnSelChangeMethod);
    connect(m_controls.provider, &QComboBox::currentIndexChanged, this,
            &SignInSection::OnSelChangeProvider);
    connect(m_controls.signIn, &QPushButton::clicked, this, &SignInSection::OnSignIn);
}

void SignInSection::Show(const LoginSettings& login) {
    const QSignalBlocker quietMethod(m_controls.method);
    const QSignalBlocker quietProvider(m_controls.provider);
    m_controls.method->setCurrentIndex(static_cast<int>(login.method));
    const auto known = std::ranges::find(kSaslMechanisms, login.saslMechanism);
    m_controls.mechanism->setCurrentIndex(
        known == kSaslMechanisms.end() ? 0 : static_cast<int>(known - kSaslMechanisms.begin()));
    m_controls.passwordCommand->setText(Text(login.passwordCommand));
    m_controls.provider->setCurrentIndex(static_cast<int>(login.provider.kind));
    ShowProvider(login.provider);
    EnableControls();
}

void SignInSection::ShowProvider(const OAuthProvider& provider) {
    m_controls.clientId->setText(Text(provider.clientId));
    m_controls.clientSecret->setText(Text(provider.clientSecret));
    m_controls.authorizationUrl->setText(Text(provider.authorizationUrl));
    m_controls.tokenUrl->setText(Text(provider.tokenUrl));
    m_controls.deviceUrl->setText(Text(provider.deviceUrl));
    m_controls.scope->setText(Text(provider.scope));
    for (QLineEdit* edit : {m_controls.authorizationUrl, m_controls.tokenUrl, m_controls.deviceUrl,
                            m_controls.scope}) {
        edit->setCursorPosition(0); // a long address shows its beginning
    }
}

LoginMethod SignInSection::SelectedMethod() const {
    return LoginMethodFromNumber(static_cast<uint32_t>(m_controls.method->currentIndex()))
        .value_or(LoginMethod::UserPass);
}

OAuthProviderKind SignInSection::SelectedProvider() const {
    const int index = m_controls.provider->currentIndex();
    return index == 0   ? OAuthProviderKind::Microsoft
           : index == 1 ? OAuthProviderKind::Google
                        : OAuthProviderKind::Other;
}

// A preset's endpoints and scope are shown and kept as they are: only "Other" may change them.
void SignInSection::EnableControls() {
    const bool oauth = SelectedMethod() == LoginMethod::OAuth2;
    const bool preset = SelectedProvider() != OAuthProviderKind::Other;
    m_controls.mechanism->setEnabled(SelectedMethod() == LoginMethod::Sasl);
    m_controls.provider->setEnabled(oauth);
    m_controls.signIn->setEnabled(oauth && !m_signingIn);
    for (QLineEdit* edit : {m_controls.clientId, m_controls.clientSecret}) {
        edit->setEnabled(oauth);
    }
    for (QLineEdit* edit : {m_controls.authorizationUrl, m_controls.tokenUrl, m_controls.deviceUrl,
                            m_controls.scope}) {
        edit->setEnabled(oauth);
        edit->setReadOnly(preset);
    }
}

void SignInSection::OnSelChangeMethod() {
    EnableControls();
}

// Another preset fills in its endpoints and scope; "Other" starts from what is shown.
void SignInSection::OnSelChangeProvider() {
    ShowProvider(ReadProvider());
    EnableControls();
}

OAuthProvider SignInSection::ReadProvider() const {
    OAuthProvider provider;
    provider.kind = SelectedProvider();
    provider.clientId = ToRecordText(m_controls.clientId->text().trimmed());
    provider.clientSecret = ToRecordText(m_controls.clientSecret->text().trimmed());
    provider.authorizationUrl = ToRecordText(m_controls.authorizationUrl->text().trimmed());
    provider.tokenUrl = ToRecordText(m_controls.tokenUrl->text().trimmed());
    provider.deviceUrl = ToRecordText(m_controls.deviceUrl->text().trimmed());
    provider.scope = ToRecordText(m_controls.scope->text().simplified());
    return WithOAuthPreset(std::move(provider));
}

LoginSettings SignInSection::Read() const {
    LoginSettings login;
    login.method = SelectedMethod();
    login.saslMechanism = login.method == LoginMethod::Sasl
                              ? std::string(kSaslMechanisms[static_cast<std::size_t>(
                                    std::max(0, m_controls.mechanism->currentIndex()))])
                              : std::string();
    login.passwordCommand = ToRecordText(m_controls.passwordCommand->text());
    login.provider = ReadProvider();
    return login;
}

QString SignInSection::Problem(SecurityMode mode) const {
    if (SelectedMethod() != LoginMethod::OAuth2) {
        return {};
    }
    if (mode == SecurityMode::None) {
        return QString::fromUtf8(kOverTlsOnly);
    }
    const OAuthProvider provider = ReadProvider();
    const std::array<std::pair<const char*, const std::string*>, 3> endpoints = {
        std::pair{"Authorization URL", &provider.authorizationUrl},
        std::pair{"Token URL", &provider.tokenUrl}, std::pair{"Device URL", &provider.deviceUrl}};
    for (const auto& [name, url] : endpoints) {
        const std::string problem = url->empty() ? std::string() : EndpointProblem(name, *url);
        if (!problem.empty()) {
            QString text = Text(problem) + QStringLiteral(".");
            text[0] = text[0].toUpper();
            return text;
        }
    }
    return {};
}

// The sign-in goes on when the dialog closes; only its report needs the page.
void SignInSection::OnSignIn() {
    m_signingIn = true;
    EnableControls();
    m_controls.state->setText(QString::fromUtf8(kSigningIn));
    QPointer<SignInSection> self(this);
    m_doc.OAuth(ReadProvider())
        .SignInWithBrowser([](const std::string& url) { return OpenInBrowser(url); },
                           [this, self](const OAuthResult& result) {
                               if (self) {
                                   m_doc.AfterSignIn(result, [self](const OAuthResult& kept) {
                                       if (self) {
                                           self->OnSignedIn(kept);
                                       }
                                   });
                               }
                           });
}

void SignInSection::OnSignedIn(const OAuthResult& result) {
    m_signingIn = false;
    EnableControls();
    m_controls.state->setText(result.outcome == OAuthOutcome::Ok
                                  ? QString::fromUtf8(kSignedIn)
                                  : QString::fromUtf8(kSignInFailed) + Text(result.cause));
}

} // namespace quillon
