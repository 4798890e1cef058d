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

    QCheckBox* m_btnAutoCheck = nullptr;
    QLineEdit* m_editUserName = nullptr;
    QLineEdit* m_editPassword = nullptr;
    QLineEdit* m_editServer = nullptr;
    QLineEdit* m_editFrequency = nullptr;
    QCheckBox* m_btnRemoveMail = nullptr;
};

} // namespace quillon
