#include "app/settings/CMailboxPage.h"

#include "app/MessageBox.h"
#include "app/settings/CSettingsDlg.h"
#include "app/settings/PageText.h"
#include "resources/Ids.h"
#include "session/QLDoc.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>

#include <optional>
#include <string>

namespace quillon {

namespace {

constexpr int kFrequencyReadLimit = 48;

const char* const kTitle = "Quillon Settings";

// The example addresses the messages explain the fields with, and the parts they repeat.
const char* const kServerExampleAddress = "jane@example.com";
const char* const kServerExampleDomain = "example.com";
const char* const kUserExampleAddress = "bob@example.org";
const char* const kUserExampleName = "bob";

QString EmptyServerMessage() {
    return QStringLiteral("You must enter a Mail Server name.  The Mail Server is usually the part "
                          "of your email address after the @.  For exmaple, if your email address "
                          "is ") +
           kServerExampleAddress + QStringLiteral(", then your Mail Server will probably be ") +
           kServerExampleDomain +
           QStringLiteral(".  Another term for Mail Server is Host Address.  If this doesn't "
                          "work then ask your Internet Service Provider or network administrator.");
}

QString EmptyUserNameMessage() {
    return QStringLiteral("You must enter a User Name.  Your User Name is usually the part of your "
                          "email address before the @.  For example, if your email address is ") +
           kUserExampleAddress + QStringLiteral(", then your User Name would be ") +
           kUserExampleName +
           QStringLiteral(".  Another term which means the same as User Name is Login Name ");
}

QString LineBreakMessage() {
    return QStringLiteral("The User Name and the Password cannot hold a line break.");
}

// A line break would end the USER or PASS command early and send the rest as commands of its own.
bool HoldsLineBreak(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n');
}

constexpr const char* kReadingKeyring = "Reading the system keyring...";
constexpr const char* kKeyringUnreachable = "The system keyring cannot be reached";

QString FrequencyMessage() {
    return QStringLiteral("The Polling Frequency must be at least 1 minute.  This is how often "
                          "Quillon will check your mailbox for new messages.  A good setting is "
                          "between 10 and 60 minutes.");
}

} // namespace

CMailboxPage::CMailboxPage(QWidget* parent, CSettingsDlg* owner)
    : CSettingsPage(parent, owner, IDD_MAILBOX_PAGE) {}

bool CMailboxPage::OnInitDialog() {
    m_btnAutoCheck = FindControl<QCheckBox>(IDC_MAILBOX_AUTO_CHECK);
    m_editUserName = FindControl<QLineEdit>(IDC_MAILBOX_USER_NAME);
    m_editPassword = FindControl<QLineEdit>(IDC_MAILBOX_PASSWORD);
    m_editServer = FindControl<QLineEdit>(IDC_MAILBOX_SERVER);
    m_editFrequency = FindControl<QLineEdit>(IDC_MAILBOX_FREQUENCY);
    m_btnRemoveMail = FindControl<QCheckBox>(IDC_MAILBOX_REMOVE_MAIL);
    m_btnKeyring = FindControl<QCheckBox>(IDC_MAILBOX_KEYRING);

    m_editServer->setMaxLength(EditLength(kHostLimit));
    m_editUserName->setMaxLength(EditLength(kUserNameLimit));
    m_editPassword->setMaxLength(EditLength(kPasswordLimit));

    const SettingsRecord& settings = Settings();
    m_editServer->setText(FromRecordText(GetText(settings.host)));
    m_editUserName->setText(FromRecordText(GetText(settings.userName)));
    m_editFrequency->setText(FormatUnsigned(settings.checkFrequency));
    m_btnRemoveMail->setChecked(settings.removeAfterRetrieval != 0);
    m_btnAutoCheck->setChecked(settings.autoCheckEnabled != 0);
    const bool inKeyring = m_pOwner->GetDocument()->passwordInKeyring();
    m_btnKeyring->setChecked(inKeyring);
    if (inKeyring) {
        ShowKeyringPassword();
    } else {
        m_editPassword->setText(FromRecordText(GetText(settings.password)));
    }
    connect(m_editPassword, &QLineEdit::textEdited, this, [this] { m_passwordKnown = true; });
    return true;
}

void CMailboxPage::ShowKeyringPassword() {
    m_passwordKnown = false;
    m_editPassword->setPlaceholderText(QString::fromUtf8(kReadingKeyring));
    const QPointer<CMailboxPage> page(this);
    m_pOwner->GetDocument()->ReadSecret(SecretKind::Password, [page](const SecretResult& read) {
        if (!page || page->m_passwordKnown) {
            return; // the page is gone, or the user typed a password of their own
        }
        page->m_editPassword->setPlaceholderText(read.ok ? QString()
                                                         : QString::fromUtf8(kKeyringUnreachable));
        if (read.ok) {
            page->m_editPassword->setText(FromRecordText(read.value));
            page->m_passwordKnown = true;
        }
    });
}

bool CMailboxPage::ApplySettings() {
    const QString server = m_editServer->text();
    const QString userName = m_editUserName->text();
    const QString password = m_editPassword->text();
    if (server.isEmpty()) {
        Refuse(EmptyServerMessage());
        return false;
    }
    if (userName.isEmpty()) {
        Refuse(EmptyUserNameMessage());
        return false;
    }
    if (HoldsLineBreak(userName) || HoldsLineBreak(password)) {
        Refuse(LineBreakMessage());
        return false;
    }
    const int32_t frequency = ReadNumber(m_editFrequency->text().left(kFrequencyReadLimit));
    if (frequency < 1) {
        Refuse(FrequencyMessage());
        return false;
    }
    SettingsRecord& settings = Settings();
    SetText(settings.host, ToRecordText(server));
    SetText(settings.userName, ToRecordText(userName));
    settings.checkFrequency = frequency;
    settings.removeAfterRetrieval = m_btnRemoveMail->isChecked() ? 1 : 0;
    settings.autoCheckEnabled = m_btnAutoCheck->isChecked() ? 1 : 0;
    const bool inKeyring = m_btnKeyring->isChecked();
    std::optional<std::string> kept;
    if (m_passwordKnown) {
        kept = ToRecordText(password);
    }
    if (!inKeyring && !m_pOwner->GetDocument()->passwordInKeyring()) {
        SetText(settings.password, *kept); // known: the record's own was shown
    }
    m_pOwner->SetSecretsChoice({inKeyring, kept});
    return true;
}

void CMailboxPage::Refuse(const QString& text) {
    MessageBox(text, QString::fromUtf8(kTitle), kMbIconHand | kMbOk);
}

} // namespace quillon
