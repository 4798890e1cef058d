// The sign-in part of the Security page: the login method, the SASL mechanism, the password
// command and the OAuth 2.0 provider, whose presets fill in the endpoints and the scope ("Other"
// leaves every field to the user), and "Sign in..." in the browser with the fields as shown.
#pragma once

#include "settings/ConnectionSecurity.h"
#include "settings/LoginMethod.h"

#include <QObject>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace quillon {

class QLDoc;
struct OAuthResult;

class SignInSection : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QComboBox* method;
        QComboBox* mechanism;
        QLineEdit* passwordCommand;
        QComboBox* provider;
        QPushButton* signIn;
        QLineEdit* clientId;
        QLineEdit* clientSecret;
        QLineEdit* authorizationUrl;
        QLineEdit* tokenUrl;
        QLineEdit* deviceUrl;
        QLineEdit* scope;
        QLabel* state;
    };

    SignInSection(const Controls& controls, QLDoc& doc, QObject* parent);

    void Show(const LoginSettings& login);
    // Why the fields cannot be used with this connection security; empty when they can.
    QString Problem(SecurityMode mode) const;
    LoginSettings Read() const;

private:
    void OnSelChangeMethod();
    void OnSelChangeProvider();
    void OnSignIn();
    void OnSignedIn(const OAuthResult& result);
    void ShowProvider(const OAuthProvider& provider);
    OAuthProvider ReadProvider() const;
    LoginMethod SelectedMethod() const;
    OAuthProviderKind SelectedProvider() const;
    void EnableControls();

    Controls m_controls;
    QLDoc& m_doc;
    bool m_signingIn = false;
};

} // namespace quillon
