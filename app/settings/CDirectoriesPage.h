// The "Directories" page: whether and where unfiltered messages are saved, and the file suffix.
#pragma once

#include "app/settings/CSettingsPage.h"

class QCheckBox;
class QLineEdit;

namespace quillon {

class CDirectoriesPage : public CSettingsPage {
    Q_OBJECT
public:
    CDirectoriesPage(QWidget* parent, CSettingsDlg* owner);

    // Never refuses: an empty directory is the current one.
    bool ApplySettings() override;

protected:
    bool OnInitDialog() override;

private:
    QCheckBox* m_btnSaveIntoDirectory = nullptr;
    QLineEdit* m_editDirectory = nullptr;
    QLineEdit* m_editSuffix = nullptr;
};

} // namespace quillon
