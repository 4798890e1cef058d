// The "Mailbox" page: mail server, login, check frequency, removal and automatic checking.
#pragma once

#include "app/settings/CSettingsPage.h"

class QCheckBox;
class QLineEdit;

namespace quillon {

class CMailboxPage : public CSettingsPage {
    Q_OBJECT
public:
    CMailboxPage(QWidget* parent, CSettingsDlg* owner);

    bool ApplySettings() override;

protected:
    bool OnInitDialog() override;

private:
    void Refuse(const QString& text);
    // With the password in the keyring, the edit shows it once the keyring has answered; until
    // then (or when it cannot be read) the page does not know it, and OK leaves it as it is kept.
    void ShowKeyringPassword();

    QCheckBox* m_btnAutoCheck = nullptr;
    QLineEdit* m_editUserName = nullptr;
    QLineEdit* m_editPassword = nullptr;
    QLineEdit* m_editServer = nullptr;
    QLineEdit* m_editFrequency = nullptr;
    QCheckBox* m_btnRemoveMail = nullptr;
    QCheckBox* m_btnKeyring = nullptr;
    bool m_passwordKnown = true; // the edit holds the password kept, or one typed
};

} // namespace quillon
