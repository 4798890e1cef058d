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
    const TemplateControls controls = BuildShellDialog(*this, IDD_ABOUTBOX);
    m_staticVersion = controls.FindControl<QLabel>(IDC_ABOUT_VERSION);
}

int CAboutDlg::DoModal() {
    OnInitDialog();
    return RunModal(*this);
}

void CAboutDlg::OnInitDialog() {
    char version[16];
    std::snprintf(version, sizeof version, "%d.%02d%c", kMajorVersion, kMinorVersion,
                  kReleaseLetter);
    m_staticVersion->setText(QString::fromLatin1(version));
}

} // namespace quillon
