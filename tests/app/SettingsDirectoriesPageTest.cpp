#include "tests/app/SettingsDialogFixture.h"

#include <QCheckBox>
#include <QLineEdit>

namespace quillon::test {
namespace {

using DirectoriesPageTest = SettingsDialogTest;

TEST_F(DirectoriesPageTest, ShowsTheRecord) {
    doc.Settings().saveIntoDirectory = 0;
    RunDialog([&](CSettingsDlg& dlg) {
        CSettingsPage& page = *dlg.page(kDirectoriesSlot);
        EXPECT_EQ(ControlOf<QLineEdit>(page, IDC_DIRECTORIES_DIRECTORY)->text(), "./");
        EXPECT_EQ(ControlOf<QLineEdit>(page, IDC_DIRECTORIES_SUFFIX)->text(), ".txt");
        EXPECT_FALSE(ControlOf<QCheckBox>(page, IDC_DIRECTORIES_SAVE_INTO)->isChecked());
        EXPECT_EQ(ControlOf<QLineEdit>(page, IDC_DIRECTORIES_DIRECTORY)->maxLength(), 260);
        EXPECT_EQ(ControlOf<QLineEdit>(page, IDC_DIRECTORIES_SUFFIX)->maxLength(), 40);
    });
}

TEST_F(DirectoriesPageTest, StoresDirectoryWithSeparatorAndSuffixWithinItsArea) {
    struct Case {
        QString directory;
        QString suffix;
        bool saveIntoDirectory;
        std::string storedDirectory;
        std::string storedSuffix;
    };
    const std::string long260(260, 'd');
    const std::string suffix40 = std::string(39, 's') + "S";
    const Case cases[] = {
        {"", ".txt", true, "./", ".txt"},
        {"/var/mail", ".eml", true, "/var/mail/", ".eml"},
        {"/var/mail/", ".eml", false, "/var/mail/", ".eml"},
        {"  ", ".txt", true, "  /", ".txt"},
        // No room is left for the separator: the 260 characters are kept as they are.
        {QString::fromStdString(long260), ".txt", true, long260, ".txt"},
        {"/var/mail/", QString::fromStdString(suffix40), true, "/var/mail/", std::string(39, 's')},
        {"/var/mail/", "", true, "/var/mail/", ""},
    };
    for (const Case& c : cases) {
        const int result = ApplyPage(kDirectoriesSlot, [&](CSettingsPage& page) {
            ControlOf<QLineEdit>(page, IDC_DIRECTORIES_DIRECTORY)->setText(c.directory);
            ControlOf<QLineEdit>(page, IDC_DIRECTORIES_SUFFIX)->setText(c.suffix);
            ControlOf<QCheckBox>(page, IDC_DIRECTORIES_SAVE_INTO)->setChecked(c.saveIntoDirectory);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(GetText(doc.Settings().saveDirectory), c.storedDirectory);
        EXPECT_EQ(GetText(doc.Settings().fileSuffix), c.storedSuffix);
        EXPECT_EQ(doc.Settings().saveIntoDirectory, c.saveIntoDirectory ? 1 : 0);
    }
    EXPECT_TRUE(messages.empty());
}

} // namespace
} // namespace quillon::test
