#include "app/settings/CDirectoriesPage.h"

#include "app/settings/PageText.h"
#include "settings/DirectoryText.h"

#include <QCheckBox>
#include <QLineEdit>

namespace quillon {

namespace {

constexpr int kDirectoriesPageTemplate = 131;
constexpr int kSaveIntoDirectoryCheckId = 1015;
constexpr int kDirectoryEditId = 1009;
constexpr int kSuffixEditId = 1008;

constexpr int kDirectoryLimit = 260;
constexpr int kSuffixEditLimit = 40;
// The suffix is read through a 40-character buffer: 39 characters and the terminating zero.
constexpr std::size_t kSuffixStoredLimit = 39;

std::string CurrentDirectory() {
    return std::string{'.', kDirectorySeparator};
}

} // namespace

CDirectoriesPage::CDirectoriesPage(QWidget* parent, CSettingsDlg* owner)
    : CSettingsPage(parent, owner, kDirectoriesPageTemplate) {}

bool CDirectoriesPage::OnInitDialog() {
    m_btnSaveIntoDirectory = GetDlgItem<QCheckBox>(kSaveIntoDirectoryCheckId);
    m_editDirectory = GetDlgItem<QLineEdit>(kDirectoryEditId);
    m_editSuffix = GetDlgItem<QLineEdit>(kSuffixEditId);

    m_editDirectory->setMaxLength(kDirectoryLimit);
    m_editSuffix->setMaxLength(kSuffixEditLimit);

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
