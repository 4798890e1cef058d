#include "app/CTipDlg.h"

#include "app/ShellDialog.h"
#include "resources/Ids.h"
#include "settings/SettingsStorage.h"

#include <QCheckBox>
#include <QLabel>

namespace quillon {

namespace {

// Eleven tips, then the end marker. The texts of tips 1 to 5 are kept exactly as published.
constexpr const char* kTips[] = {
    "Visit our web site at www.example.com for more Internet software from the makers of "
    "Quillon.",
    "You can filter mail into different Folders based on the contents of the email. For "
    "example, Quillon can put all the mail from a certain person into a Folder, or all mail with "
    "a certain subject",
    "Quillon will periodically check your mailbox for new mail. Set the frequency of the checks "
    "using the Mailbox Page of the Options Dialog.",
    "Quillon can check your mailbox in the background using commnad line options.",
    "Quillon can remove spam from your mailbox by deleting mail from certain addresses or with "
    "certain subjects.",
    "If you use Quillon in an unusual way, let us know and we'll consider adding your tip to our "
    "database.",
    "",
    "",
    "",
    "",
    "",
    nullptr,
};

constexpr uint32_t kLastTip = 10;

} // namespace

bool ShowTipAtStartup(const Store& store) {
    return OpenProgramKey(store).QueryDword(kShowTipValue).value_or(0) != 0;
}

CTipDlg::CTipDlg(const Store& store, QWidget* parent) : QDialog(parent), m_store(store) {
    const TemplateControls controls = BuildShellDialog(*this, IDD_TIP);
    m_btnShowAtStartup = controls.FindControl<QCheckBox>(IDC_TIP_SHOW_AT_STARTUP);
    m_staticTipText = controls.FindControl<QLabel>(IDC_TIP_TEXT);
}

std::string_view CTipDlg::TipText(int index) {
    return index >= 0 && static_cast<uint32_t>(index) <= kLastTip ? kTips[index] : "";
}

int CTipDlg::DoModal() {
    OnInitDialog();
    return RunModal(*this);
}

void CTipDlg::OnInitDialog() {
    const RegistryKey key = OpenProgramKey(m_store);
    const bool showAtStartup = key.QueryDword(kShowTipValue).value_or(0) != 0;
    if (const std::optional<uint32_t> index = key.QueryDword(kTipIndexValue)) {
        m_nTipIndex = static_cast<int32_t>(*index);
    }
    // Taken as unsigned, so a negative stored index also shows the last tip.
    if (static_cast<uint32_t>(m_nTipIndex) > kLastTip) {
        m_nTipIndex = static_cast<int32_t>(kLastTip);
    }
    m_btnShowAtStartup->setChecked(showAtStartup);
    m_staticTipText->setText(QString::fromUtf8(kTips[m_nTipIndex]));
    ++m_nTipIndex;
    if (kTips[m_nTipIndex] == nullptr) {
        m_nTipIndex = 0;
    }
}

void CTipDlg::accept() {
    OnOK();
}

// Writing the values is never reported: should it fail, they stay as they were stored.
void CTipDlg::OnOK() {
    RegistryKey key = OpenProgramKey(m_store);
    static_cast<void>(key.SetDword(kShowTipValue, m_btnShowAtStartup->isChecked() ? 1 : 0));
    static_cast<void>(key.SetDword(kTipIndexValue, static_cast<uint32_t>(m_nTipIndex)));
    QDialog::accept();
}

} // namespace quillon
