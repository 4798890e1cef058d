// The Mailbox page's "Keep the password in the system keyring": OK waits for the keyring and
// moves the password there or back, with a real Secret Service.
#include "platform/Keyring.h"
#include "settings/SecretValue.h"
#include "tests/app/SettingsDialogFixture.h"
#include "tests/support/EventPump.h"
#include "tests/support/SecretService.h"

#include <QCheckBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillon::test {
namespace {

class SettingsKeyringTest : public SettingsDialogTest {
protected:
    void SetUp() override {
        ASSERT_EQ(SecretService::Get().problem(), "");
        SetText(doc.Settings().host, "pop.example.org");
        Remove();
    }

    std::string Account() const { return "jane@pop.example.org"; }

    KeyringReply Await(const std::function<void(Keyring::Done)>& call) {
        std::optional<KeyringReply> reply;
        call([&reply](const KeyringReply& r) { reply = r; });
        EXPECT_TRUE(PumpUntil([&reply] { return reply.has_value(); }, 10000));
        return reply.value_or(KeyringReply{});
    }
    std::optional<std::string> InKeyring() {
        const KeyringReply reply = Await([&](auto done) { keyring.Read(Account(), done); });
        return reply.status == KeyringReply::Status::Done ? std::optional(reply.secret)
                                                          : std::nullopt;
    }
    void Remove() {
        Await([&](auto done) { keyring.Remove(Account(), done); });
    }

    SystemKeyring keyring;
};

TEST_F(SettingsKeyringTest, TickingTheBoxKeepsTheTypedPasswordInTheKeyringOnly) {
    const int result = ApplyPage(kMailboxSlot, [](CSettingsPage& page) {
        ControlOf<QLineEdit>(page, IDC_MAILBOX_PASSWORD)->setText("typed-secret");
        ControlOf<QCheckBox>(page, IDC_MAILBOX_KEYRING)->setChecked(true);
    });

    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(InKeyring(), "typed-secret");
    EXPECT_EQ(GetText(StoredRecord().password), "");
    EXPECT_EQ(GetText(doc.Settings().password), "");
    EXPECT_TRUE(LoadPasswordInKeyring(store));
    EXPECT_TRUE(doc.passwordInKeyring());
}

// The page shows what the keyring keeps; unticked, OK moves it back into the record.
TEST_F(SettingsKeyringTest, UntickingTheBoxMovesThePasswordBackIntoTheRecord) {
    ApplyPage(kMailboxSlot, [](CSettingsPage& page) {
        ControlOf<QLineEdit>(page, IDC_MAILBOX_PASSWORD)->setText("kept-secret");
        ControlOf<QCheckBox>(page, IDC_MAILBOX_KEYRING)->setChecked(true);
    });
    ASSERT_EQ(InKeyring(), "kept-secret");

    std::string shown;
    const int result = ApplyPage(kMailboxSlot, [&shown](CSettingsPage& page) {
        QLineEdit* password = ControlOf<QLineEdit>(page, IDC_MAILBOX_PASSWORD);
        EXPECT_TRUE(PumpUntil([password] { return !password->text().isEmpty(); }, 10000));
        shown = password->text().toStdString();
        ControlOf<QCheckBox>(page, IDC_MAILBOX_KEYRING)->setChecked(false);
    });

    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shown, "kept-secret");
    EXPECT_EQ(GetText(StoredRecord().password), "kept-secret");
    EXPECT_FALSE(LoadPasswordInKeyring(store));
    EXPECT_EQ(InKeyring(), std::nullopt);
}

} // namespace
} // namespace quillon::test
