// The "Security" page: how the connection is protected (none, STLS, POP3S), the port, the file
// of certificates trusted instead of the system's, and how the check signs in (SignInSection).
#pragma once

#include "app/settings/CSettingsPage.h"
#include "settings/ConnectionSecurity.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillon {

class SignInSection;

class CSecurityPage : public CSettingsPage {
    Q_OBJECT
public:
    CSecurityPage(QWidget* parent, CSettingsDlg* owner);

    // Refuses a port outside 1 to 65535, a certificate file that holds no certificate, OAuth 2.0
    // without TLS and a provider's endpoint that is neither https nor on a loopback address.
    bool ApplySettings() override;

protected:
    bool OnInitDialog() override;

private:
    // Another mode: the port moves to its usual one, and the line below says what it means.
    void OnSelChangeMode();
    void OnBrowse();
    SecurityMode SelectedMode() const;
    void ShowExplanation();
    void Refuse(const QString& text);

    QComboBox* m_cmbMode = nullptr;
    QLineEdit* m_editPort = nullptr;
    QLabel* m_lblExplanation = nullptr;
    QLineEdit* m_editCertificates = nullptr;
    QPushButton* m_btnBrowse = nullptr;
    SignInSection* m_signIn = nullptr; // owned by the page
};

} // namespace quillon
