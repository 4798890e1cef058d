#include "app/CAboutDlg.h"

#include "app/ShellDialog.h"
#include "resources/Ids.h"

#include <QLabel>

#include <cstdio>

namespace quillon {

namespace {
// The version shown, as major, minor and release letter: 1.01b.
constexpr int kMajorVersion = 1;
constexpr int kMinorVersion = 1;
constexpr char kReleaseLetter = 'b';
} // namespace

CAboutDlg::CAboutDlg() : QDialog(nullptr) {
    const DialogControls controls = BuildShellDialog(*this, IDD_ABOUTBOX);
    if (const auto version = controls.find(IDC_VERSION); version != controls.end()) {
        m_staticVersion = qobject_cast<QLabel*>(version->second);
    }
}

int CAboutDlg::DoModal() {
    OnInitDialog();
    return RunModal(*this);
}

void CAboutDlg::OnInitDialog() {
    char version[16];
    std::snprintf(version, sizeof version, "%d.%02d%c", kMajorVersion, kMinorVersion,
                  kReleaseLetter);
    if (m_staticVersion) {
        m_staticVersion->setText(QString::fromLatin1(version));
    }
}

} // namespace quillon
