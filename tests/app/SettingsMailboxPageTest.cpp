#include "tests/app/SettingsDialogFixture.h"
#include "tests/support/HeldKeyring.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

namespace quillon::test {
namespace {

const QString kServerMessage =
    "You must enter a Mail Server name.  The Mail Server is usually the part of your email "
    "address after the @.  For exmaple, if your email address is jane@example.com, then your "
    "Mail Server will probably be example.com.  Another term for Mail Server is Host Address.  "
    "If this doesn't work then ask your Internet Service Provider or network administrator.";
const QString kUserNameMessage =
    "You must enter a User Name.  Your User Name is usually the part of your email address "
    "before the @.  For example, if your email address is bob@example.org, then your User Name "
    "would be bob.  Another term which means the same as User Name is Login Name ";
const QString kLineBreakMessage = "The User Name and the Password cannot hold a line break.";
const QString kFrequencyMessage =
    "The Polling Frequency must be at least 1 minute.  This is how often Quillon will check "
    "your mailbox for new messages.  A good setting is between 10 and 60 minutes.";

struct MailboxInput {
    QString server;
    QString userName;
    QString password;
    QString frequency;
    bool removeMail;
    bool autoCheck;
};

void Fill(CSettingsPage& page, const MailboxInput& input) {
    SettingsDialogTest::ControlOf<QLineEdit>(page, IDC_MAILBOX_SERVER)->setText(input.server);
    SettingsDialogTest::ControlOf<QLineEdit>(page, IDC_MAILBOX_USER_NAME)->setText(input.userName);
    SettingsDialogTest::ControlOf<QLineEdit>(page, IDC_MAILBOX_PASSWORD)->setText(input.password);
    SettingsDialogTest::ControlOf<QLineEdit>(page, IDC_MAILBOX_FREQUENCY)->setText(input.frequency);
    SettingsDialogTest::ControlOf<QCheckBox>(page, IDC_MAILBOX_REMOVE_MAIL)
        ->setChecked(input.removeMail);
    SettingsDialogTest::ControlOf<QCheckBox>(page, IDC_MAILBOX_AUTO_CHECK)
        ->setChecked(input.autoCheck);
}

using MailboxPageTest = SettingsDialogTest;

TEST_F(MailboxPageTest, ShowsTheRecord) {
    SetText(doc.Settings().host, "pop.example.net");
    SetText(doc.Settings().userName, "jane");
    SetText(doc.Settings().password, "s3cret");
    doc.Settings().removeAfterRetrieval = 1;
    RunDialog([&](CSettingsDlg& dlg) {
        CSettingsPage& page = *dlg.page(kMailboxSlot);
        EXPECT_EQ(ControlOf<QLineEdit>(page, IDC_MAILBOX_SERVER)->text(), "pop.example.net");
        EXPECT_EQ(ControlOf<QLineEdit>(page, IDC_MAILBOX_USER_NAME)->text(), "jane");
        QLineEdit* password = ControlOf<QLineEdit>(page, IDC_MAILBOX_PASSWORD);
        EXPECT_EQ(password->text(), "s3cret");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_EQ(ControlOf<QLineEdit>(page, IDC_MAILBOX_FREQUENCY)->text(), "30");
        EXPECT_TRUE(ControlOf<QCheckBox>(page, IDC_MAILBOX_REMOVE_MAIL)->isChecked());
        EXPECT_TRUE(ControlOf<QCheckBox>(page, IDC_MAILBOX_AUTO_CHECK)->isChecked());
    });
}

// Each refusal shows its own message and writes nothing; the server is checked before the user
// name, both before a line break in the login, and all of them before the frequency.
TEST_F(MailboxPageTest, RefusesEmptyServerUserNameLineBreakAndLowFrequency) {
    struct Case {
        MailboxInput input;
        QString message;
    };
    const Case cases[] = {
        {{"", "", "pw", "10", false, true}, kServerMessage},
        {{"", "jane", "pw", "10", false, true}, kServerMessage},
        {{"pop.example.net", "", "pw", "10", false, true}, kUserNameMessage},
        {{"pop.example.net", "jane\r\nDELE 1", "pw", "10", false, true}, kLineBreakMessage},
        {{"pop.example.net", "jane", "pw\nDELE 1", "10", false, true}, kLineBreakMessage},
        {{"pop.example.net", "jane", "pw\r", "0", false, true}, kLineBreakMessage},
        {{"pop.example.net", "jane", "pw", "0", false, true}, kFrequencyMessage},
        {{"pop.example.net", "jane", "pw", "", false, true}, kFrequencyMessage},
    };
    for (const Case& c : cases) {
        messages.clear();
        const int result =
            ApplyPage(kMailboxSlot, [&](CSettingsPage& page) { Fill(page, c.input); });
        EXPECT_EQ(result, IDCANCEL);
        ASSERT_EQ(messages.size(), 1u) << c.input.server.toStdString();
        EXPECT_EQ(messages[0].text, c.message);
        EXPECT_EQ(messages[0].title, "Quillon Settings");
        EXPECT_EQ(messages[0].type, 0x10u);
        EXPECT_TRUE(SameBytes(doc.Settings(), recordBefore));
    }
}

TEST_F(MailboxPageTest, StoresAcceptedValues) {
    struct Case {
        MailboxInput input;
        int32_t frequency;
    };
    const QString sixty(60, u's');
    const Case cases[] = {
        {{"pop.example.net", "jane", "", "1", false, false}, 1}, // empty password, both off
        {{sixty, "jane", "pw", "45", true, true}, 45},           // a server at its limit
        {{"  ", " ", "pw", "15", true, false}, 15},              // blanks are texts too
    };
    for (const Case& c : cases) {
        const int result =
            ApplyPage(kMailboxSlot, [&](CSettingsPage& page) { Fill(page, c.input); });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(GetText(doc.Settings().host), c.input.server.toStdString());
        EXPECT_EQ(GetText(doc.Settings().userName), c.input.userName.toStdString());
        EXPECT_EQ(GetText(doc.Settings().password), c.input.password.toStdString());
        EXPECT_EQ(doc.Settings().checkFrequency, c.frequency);
        EXPECT_EQ(doc.Settings().removeAfterRetrieval, c.input.removeMail ? 1 : 0);
        EXPECT_EQ(doc.Settings().autoCheckEnabled, c.input.autoCheck ? 1 : 0);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(MailboxPageTest, EditsTakeNoMoreThanTheirLimits) {
    RunDialog([&](CSettingsDlg& dlg) {
        CSettingsPage& page = *dlg.page(kMailboxSlot);
        struct Case {
            int id;
            int limit;
        };
        for (const Case& c : {Case{IDC_MAILBOX_SERVER, 60}, Case{IDC_MAILBOX_USER_NAME, 60},
                              Case{IDC_MAILBOX_PASSWORD, 40}}) {
            QLineEdit* edit = ControlOf<QLineEdit>(page, c.id);
            edit->clear();
            QTest::keyClicks(edit, QString(c.limit + 1, u'a'));
            EXPECT_EQ(edit->text().size(), c.limit) << c.id;
        }
        QLineEdit* frequency = ControlOf<QLineEdit>(page, IDC_MAILBOX_FREQUENCY);
        frequency->clear();
        QTest::keyClicks(frequency, "1a2-3");
        EXPECT_EQ(frequency->text(), "123") << "digits only";
    });
}

// A non-ASCII text cut to its area's bytes never ends in half a character.
TEST_F(MailboxPageTest, NonAsciiTextIsCutOnACharacterBoundary) {
    const QString server = QString(59, u'x') + QString::fromUtf8("\xC3\xA9"); // 59 + "é"
    ApplyPage(kMailboxSlot, [&](CSettingsPage& page) {
        Fill(page, {server, "jane", "pw", "10", false, true});
    });
    EXPECT_EQ(GetText(doc.Settings().host), std::string(59, 'x'));
}

// A keyring that fails keeps the dialog open and the settings as they were: nothing is moved
// half-way, and nothing falls back to the record.
class MailboxKeyringFailureTest : public SettingsDialogTest {
protected:
    MailboxKeyringFailureTest() : SettingsDialogTest(&keyring) {}
    HeldKeyring keyring;
};

TEST_F(MailboxKeyringFailureTest, OkWaitsForTheKeyringAndStaysOpenWhenItFails) {
    bool waited = false;
    bool stayedOpen = false;
    const int result = RunDialog([&](CSettingsDlg& dlg) {
        CSettingsPage& page = *dlg.page(kMailboxSlot);
        Fill(page, {"pop.example.org", "jane", "typed", "10", false, true});
        ControlOf<QCheckBox>(page, IDC_MAILBOX_KEYRING)->setChecked(true);
        dlg.OnOK();
        waited = dlg.waitingForKeyring() && dlg.isVisible();
        dlg.OnCancel(); // refused while the keyring works
        keyring.AnswerNext({KeyringReply::Status::Unreachable, {}, "no Secret Service"});
        stayedOpen = dlg.isVisible() && !dlg.waitingForKeyring();
    });

    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(waited);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "The system keyring cannot be reached: no Secret Service");
    EXPECT_TRUE(SameBytes(doc.Settings(), recordBefore));
    EXPECT_EQ(StoredBytes(), storedBefore);
    EXPECT_FALSE(doc.passwordInKeyring());
}

} // namespace
} // namespace quillon::test
