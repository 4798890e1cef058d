#include "app/settings/CSecurityPage.h"

#include "app/FileDialog.h"
#include "app/MessageBox.h"
#include "app/settings/CSettingsDlg.h"
#include "app/settings/PageText.h"
#include "app/settings/SignInSection.h"
#include "platform/AsyncSocket.h"
#include "resources/Ids.h"
#include "session/QLDoc.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quillon {

namespace {

const char* const kTitle = "Quillon Settings";
const char* const kBrowseTitle = "Trusted Certificates";
const char* const kBrowseFilter = "Certificates (*.pem *.crt);;All files (*)";

const char* const kPortMessage = "The Port must be between 1 and 65535.";
const char* const kCertificatesMessage =
    "No certificate can be read from the Certificate File. Choose a file of certificates in PEM "
    "format, or leave the field empty to trust the system's certificate authorities.";

const char* Explanation(SecurityMode mode) {
    switch (mode) {
    case SecurityMode::None:
        return "No encryption: the password and the messages can be read on their way. Use it "
               "only where the server accepts nothing else. Usual port: 110.";
    case SecurityMode::Stls:
        return "Connects in plain text, then switches to TLS with STLS before the login; if the "
               "server cannot, nothing is sent. The certificate is checked. Usual port: 110.";
    case SecurityMode::Pop3s:
        return "Encrypted with TLS from the first byte. The server's certificate is checked and "
               "must name the Mail Server. Usual port: 995.";
    }
    return "";
}

} // namespace

CSecurityPage::CSecurityPage(QWidget* parent, CSettingsDlg* owner)
    : CSettingsPage(parent, owner, IDD_SECURITY_PAGE) {}

bool CSecurityPage::OnInitDialog() {
    m_cmbMode = FindControl<QComboBox>(IDC_SECURITY_MODE);
    m_editPort = FindControl<QLineEdit>(IDC_SECURITY_PORT);
    m_lblExplanation = FindControl<QLabel>(IDC_SECURITY_EXPLANATION);
    m_editCertificates = FindControl<QLineEdit>(IDC_SECURITY_CERTIFICATES);
    m_btnBrowse = FindControl<QPushButton>(IDC_SECURITY_BROWSE);
    m_editCertificates->setMaxLength(EditLength(kTrustedCertificatesLimit));

    const ConnectionSecurity& security = m_pOwner->GetDocument()->Security();
    m_cmbMode->setCurrentIndex(static_cast<int>(security.mode));
    m_editPort->setText(FormatUnsigned(Settings().port));
    m_editCertificates->setText(FromRecordText(security.trustedCertificates));
    ShowExplanation();
    m_signIn = new SignInSection({FindControl<QComboBox>(IDC_SECURITY_SIGN_IN),
                                  FindControl<QComboBox>(IDC_SECURITY_MECHANISM),
                                  FindControl<QLineEdit>(IDC_SECURITY_PASSWORD_COMMAND),
                                  FindControl<QComboBox>(IDC_SECURITY_PROVIDER),
                                  FindControl<QPushButton>(IDC_SECURITY_SIGN_IN_NOW),
                                  FindControl<QLineEdit>(IDC_SECURITY_CLIENT_ID),
                                  FindControl<QLineEdit>(IDC_SECURITY_CLIENT_SECRET),
                                  FindControl<QLineEdit>(IDC_SECURITY_AUTHORIZATION_URL),
                                  FindControl<QLineEdit>(IDC_SECURITY_TOKEN_URL),
                                  FindControl<QLineEdit>(IDC_SECURITY_DEVICE_URL),
                                  FindControl<QLineEdit>(IDC_SECURITY_SCOPE),
                                  FindControl<QLabel>(IDC_SECURITY_SIGN_IN_STATE)},
                                 *m_pOwner->GetDocument(), this);
    m_signIn->Show(m_pOwner->GetDocument()->Login());

    connect(m_cmbMode, &QComboBox::currentIndexChanged, this, &CSecurityPage::OnSelChangeMode);
    connect(m_btnBrowse, &QPushButton::clicked, this, &CSecurityPage::OnBrowse);
    return true;
}

SecurityMode CSecurityPage::SelectedMode() const {
    return SecurityModeFromNumber(static_cast<uint32_t>(m_cmbMode->currentIndex()))
        .value_or(SecurityMode::None);
}

void CSecurityPage::ShowExplanation() {
    m_lblExplanation->setText(QString::fromUtf8(Explanation(SelectedMode())));
}

// Only a port that is the usual one of the other kind is moved: a port the user chose stays.
void CSecurityPage::OnSelChangeMode() {
    const int32_t port = ReadNumber(m_editPort->text());
    const int32_t proposed = ProposedPort(SelectedMode(), port);
    if (proposed != port) {
        m_editPort->setText(FormatUnsigned(proposed));
    }
    ShowExplanation();
}

void CSecurityPage::OnBrowse() {
    const QString current = m_editCertificates->text();
    const QString chosen = ShowOpenFileDialog(this, QString::fromUtf8(kBrowseTitle),
                                              current.isEmpty() ? QDir::homePath() : current,
                                              QString::fromUtf8(kBrowseFilter));
    if (!chosen.isEmpty()) {
        m_editCertificates->setText(chosen);
    }
}

bool CSecurityPage::ApplySettings() {
    const int32_t port = ReadNumber(m_editPort->text());
    if (!IsValidPort(port)) {
        Refuse(QString::fromUtf8(kPortMessage));
        return false;
    }
    const std::string certificates = ToRecordText(m_editCertificates->text());
    if (!certificates.empty() && CountPemCertificates(certificates) == 0) {
        Refuse(QString::fromUtf8(kCertificatesMessage));
        return false;
    }
    if (const QString problem = m_signIn->Problem(SelectedMode()); !problem.isEmpty()) {
        Refuse(problem);
        return false;
    }
    Settings().port = port;
    ConnectionSecurity& security = m_pOwner->GetDocument()->Security();
    security.mode = SelectedMode();
    security.trustedCertificates = certificates;
    m_pOwner->GetDocument()->Login() = m_signIn->Read();
    return true;
}

void CSecurityPage::Refuse(const QString& text) {
    MessageBox(text, QString::fromUtf8(kTitle), kMbIconHand | kMbOk);
}

} // namespace quillon
