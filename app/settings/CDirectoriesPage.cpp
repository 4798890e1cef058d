#include "app/settings/CDirectoriesPage.h"

#include "app/settings/PageText.h"
#include "resources/Ids.h"
#include "settings/DirectoryText.h"

#include <QCheckBox>
#include <QLineEdit>

namespace quillon {

namespace {

// The suffix edit takes as many characters as the record keeps, but the text is read through a
// buffer of that size: one character fewer and the terminating zero.
constexpr std::size_t kSuffixStoredLimit = kFileSuffixLimit - 1;

std::string CurrentDirectory() {
    return std::string{'.', kDirectorySeparator};
}

} // namespace

CDirectoriesPage::CDirectoriesPage(QWidget* parent, CSettingsDlg* owner)
    : CSettingsPage(parent, owner, IDD_DIRECTORIES_PAGE) {}

bool CDirectoriesPage::OnInitDialog() {
    m_btnSaveIntoDirectory = FindControl<QCheckBox>(IDC_DIRECTORIES_SAVE_INTO);
    m_editDirectory = FindControl<QLineEdit>(IDC_DIRECTORIES_DIRECTORY);
    m_editSuffix = FindControl<QLineEdit>(IDC_DIRECTORIES_SUFFIX);

    m_editDirectory->setMaxLength(EditLength(kSaveDirectoryLimit));
    m_editSuffix->setMaxLength(EditLength(kFileSuffixLimit));

    const SettingsRecord& settings = Settings();
    m_editDirectory->setText(FromRecordText(GetText(settings.saveDirectory)));
    m_editSuffix->setText(FromRecordText(GetText(settings.fileSuffix)));
    m_btnSaveIntoDirectory->setChecked(settings.saveIntoDirectory != 0);
    return true;
}

bool CDirectoriesPage::ApplySettings() {
    std::string directory = ToRecordText(m_editDirectory->text());
    if (directory.empty()) {
        directory = CurrentDirectory();
    }
    SettingsRecord& settings = Settings();
    SetText(settings.saveDirectory, EnsureTrailingBackslash(directory));
    SetText(settings.fileSuffix, ToRecordText(m_editSuffix->text()), kSuffixStoredLimit);
    settings.saveIntoDirectory = m_btnSaveIntoDirectory->isChecked() ? 1 : 0;
    return true;
}

} // namespace quillon
