#include "tests/app/SettingsDialogFixture.h"

#include <QCheckBox>
#include <QLineEdit>

namespace quillon::test {
namespace {

const QString kResponseMessage = "The Response Timeout must be between 2 and 120 seconds.";
const QString kConnectionMessage = "The Connection Timeout must be between 2 and 120 seconds.";

using AdvancedPageTest = SettingsDialogTest;

TEST_F(AdvancedPageTest, ShowsTheDefaults) {
    RunDialog([&](CSettingsDlg& dlg) {
        CSettingsPage& page = *dlg.page(kAdvancedSlot);
        EXPECT_EQ(ControlOf<QLineEdit>(page, IDC_ADVANCED_RESPONSE_TIMEOUT)->text(), "30");
        EXPECT_EQ(ControlOf<QLineEdit>(page, IDC_ADVANCED_CONNECTION_TIMEOUT)->text(), "45");
        QCheckBox* notify = ControlOf<QCheckBox>(page, IDC_ADVANCED_NOTIFY);
        EXPECT_EQ(notify->text(), "&Notify me of new messages");
        EXPECT_TRUE(notify->isChecked()); // a store that never held the choice: on
    });
}

// OK stores the choice as the DWORD "NotifyNewMail"; the next start shows it; Cancel keeps it.
TEST_F(AdvancedPageTest, TheNotificationChoiceIsStoredBesideTheRecord) {
    const auto untick = [](CSettingsPage& page) {
        ControlOf<QCheckBox>(page, IDC_ADVANCED_NOTIFY)->setChecked(false);
    };
    ASSERT_EQ(ApplyPage(kAdvancedSlot, untick), IDOK);
    EXPECT_FALSE(doc.notifyNewMail());
    EXPECT_EQ(OpenProgramKey(store).QueryDword("NotifyNewMail"), 0u);
    EXPECT_FALSE(QLDoc(clock, store).notifyNewMail());

    RunDialog([&](CSettingsDlg& dlg) {
        QCheckBox* notify = ControlOf<QCheckBox>(*dlg.page(kAdvancedSlot), IDC_ADVANCED_NOTIFY);
        EXPECT_FALSE(notify->isChecked());
        notify->setChecked(true);
    }); // cancelled
    EXPECT_FALSE(doc.notifyNewMail());
    EXPECT_EQ(OpenProgramKey(store).QueryDword("NotifyNewMail"), 0u);
}

// Both bounds are inclusive; the response time-out is checked first, and a refusal writes
// neither field.
TEST_F(AdvancedPageTest, AcceptsTwoToOneHundredTwentySeconds) {
    struct Case {
        QString response;
        QString connection;
        QString message; // empty: accepted
    };
    const Case cases[] = {
        {"2", "120", ""},
        {"120", "2", ""},
        {"1", "45", kResponseMessage},
        {"121", "45", kResponseMessage},
        {"", "45", kResponseMessage},
        // A valid response time-out is not written either when the connection's is refused.
        {"60", "1", kConnectionMessage},
        {"60", "121", kConnectionMessage},
        {"60", "", kConnectionMessage},
        {"0", "500", kResponseMessage},
    };
    for (const Case& c : cases) {
        doc.Settings().responseTimeout = 30;
        doc.Settings().connectionTimeout = 45;
        messages.clear();
        const int result = ApplyPage(kAdvancedSlot, [&](CSettingsPage& page) {
            ControlOf<QLineEdit>(page, IDC_ADVANCED_RESPONSE_TIMEOUT)->setText(c.response);
            ControlOf<QLineEdit>(page, IDC_ADVANCED_CONNECTION_TIMEOUT)->setText(c.connection);
        });
        const std::string label = (c.response + "/" + c.connection).toStdString();
        if (c.message.isEmpty()) {
            EXPECT_EQ(result, IDOK) << label;
            EXPECT_TRUE(messages.empty()) << label;
            EXPECT_EQ(doc.Settings().responseTimeout, c.response.toInt()) << label;
            EXPECT_EQ(doc.Settings().connectionTimeout, c.connection.toInt()) << label;
            continue;
        }
        EXPECT_EQ(result, IDCANCEL) << label;
        ASSERT_EQ(messages.size(), 1u) << label;
        EXPECT_EQ(messages[0].text, c.message) << label;
        EXPECT_EQ(messages[0].title, "Settings");
        EXPECT_EQ(messages[0].type, 0x10u);
        EXPECT_EQ(doc.Settings().responseTimeout, 30) << label;
        EXPECT_EQ(doc.Settings().connectionTimeout, 45) << label;
    }
}

} // namespace
} // namespace quillon::test
