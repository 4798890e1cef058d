// The "Advanced" page: the connection and response time-outs, each 2 to 120 seconds, and whether
// the desktop is told of new messages.
#pragma once

#include "app/settings/CSettingsPage.h"

class QCheckBox;
class QLineEdit;

namespace quillon {

class CAdvancedPage : public CSettingsPage {
    Q_OBJECT
public:
    CAdvancedPage(QWidget* parent, CSettingsDlg* owner);

    bool ApplySettings() override;

protected:
    bool OnInitDialog() override;

private:
    QLineEdit* m_editResponseTimeout = nullptr;
    QLineEdit* m_editConnectionTimeout = nullptr;
    QCheckBox* m_btnNotify = nullptr;
};

} // namespace quillon
