#include "app/settings/CAdvancedPage.h"

#include "app/MessageBox.h"
#include "app/settings/CSettingsDlg.h"
#include "app/settings/PageText.h"
#include "resources/Ids.h"
#include "session/QLDoc.h"

#include <QCheckBox>
#include <QLineEdit>

namespace quillon {

namespace {

constexpr int32_t kShortestTimeout = 2;
constexpr int32_t kLongestTimeout = 120;

const char* const kTitle = "Settings";
const char* const kResponseMessage = "The Response Timeout must be between 2 and 120 seconds.";
const char* const kConnectionMessage = "The Connection Timeout must be between 2 and 120 seconds.";

bool InRange(int32_t seconds) {
    return seconds >= kShortestTimeout && seconds <= kLongestTimeout;
}

} // namespace

CAdvancedPage::CAdvancedPage(QWidget* parent, CSettingsDlg* owner)
    : CSettingsPage(parent, owner, IDD_ADVANCED_PAGE) {}

bool CAdvancedPage::OnInitDialog() {
    m_editResponseTimeout = FindControl<QLineEdit>(IDC_ADVANCED_RESPONSE_TIMEOUT);
    m_editConnectionTimeout = FindControl<QLineEdit>(IDC_ADVANCED_CONNECTION_TIMEOUT);
    m_btnNotify = FindControl<QCheckBox>(IDC_ADVANCED_NOTIFY);
    const SettingsRecord& settings = Settings();
    m_editResponseTimeout->setText(FormatUnsigned(settings.responseTimeout));
    m_editConnectionTimeout->setText(FormatUnsigned(settings.connectionTimeout));
    m_btnNotify->setChecked(m_pOwner->GetDocument()->notifyNewMail());
    return true;
}

// The response time-out is checked first, although its edit stands below the other one.
bool CAdvancedPage::ApplySettings() {
    const int32_t response = ReadNumber(m_editResponseTimeout->text());
    if (!InRange(response)) {
        MessageBox(QString::fromUtf8(kResponseMessage), QString::fromUtf8(kTitle),
                   kMbIconHand | kMbOk);
        return false;
    }
    const int32_t connection = ReadNumber(m_editConnectionTimeout->text());
    if (!InRange(connection)) {
        MessageBox(QString::fromUtf8(kConnectionMessage), QString::fromUtf8(kTitle),
                   kMbIconHand | kMbOk);
        return false;
    }
    SettingsRecord& settings = Settings();
    settings.responseTimeout = response;
    settings.connectionTimeout = connection;
    m_pOwner->GetDocument()->SetNotifyNewMail(m_btnNotify->isChecked());
    return true;
}

} // namespace quillon
