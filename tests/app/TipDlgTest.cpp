// Tip of the Day: the cycle through the stored index, the start-up flag, and what "Close" and
// Escape store.
#include "app/CTipDlg.h"
#include "platform/RegistryStore.h"
#include "resources/Ids.h"
#include "settings/SettingsStorage.h"
#include "tests/app/ModalWatchdog.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempStore.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace quillon::test {
namespace {

constexpr uint32_t kMinusOne = 0xFFFFFFFFu;

std::optional<uint32_t> Stored(const Store& store, std::string_view name) {
    return OpenProgramKey(store).QueryDword(name);
}

void Put(const Store& store, std::string_view name, std::optional<uint32_t> value) {
    if (value) {
        ASSERT_TRUE(OpenProgramKey(store).SetDword(name, *value));
    }
}

struct Shown {
    std::string text;
    bool checked = false;
};

enum class Ending { Close, Enter, Escape };

// Opens the dialog, notes what it shows, optionally toggles the check box, and ends it.
Shown OpenTip(const Store& store, Ending ending, bool toggleBox = false) {
    const ExpectModal expected(CTipDlg::staticMetaObject);
    CTipDlg dialog(store);
    Shown shown;
    QTimer::singleShot(0, &dialog, [&] {
        auto* box =
            dialog.findChild<QCheckBox*>(QStringLiteral("control%1").arg(IDC_TIP_SHOW_AT_STARTUP));
        auto* text = dialog.findChild<QLabel*>(QStringLiteral("control%1").arg(IDC_TIP_TEXT));
        shown = {text->text().toStdString(), box->isChecked()};
        if (toggleBox) {
            QTest::mouseClick(box, Qt::LeftButton);
        }
        switch (ending) {
        case Ending::Close:
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("control1")),
                              Qt::LeftButton);
            break;
        case Ending::Enter:
            QTest::keyClick(&dialog, Qt::Key_Return);
            break;
        case Ending::Escape:
            QTest::keyClick(&dialog, Qt::Key_Escape);
            break;
        }
    });
    const int result = dialog.DoModal();
    EXPECT_EQ(result, ending == Ending::Escape ? IDCANCEL : IDOK);
    return shown;
}

struct TipCase {
    const char* name;
    std::optional<uint32_t> index;
    std::optional<uint32_t> flag;
    Ending ending;
    std::string shownText;
    bool shownChecked;
    std::optional<uint32_t> indexAfter;
    std::optional<uint32_t> flagAfter;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TipCase& c, std::ostream* out) {
    *out << c.name;
}

class TipDlgTest : public testing::TestWithParam<TipCase> {
protected:
    TempStore store;
};

TEST_P(TipDlgTest, ShowsTheStoredTipAndStoresTheNextOnClose) {
    const TipCase& c = GetParam();
    Put(store, kTipIndexValue, c.index);
    Put(store, kShowTipValue, c.flag);

    const Shown shown = OpenTip(store, c.ending);

    EXPECT_EQ(shown.text, c.shownText);
    EXPECT_EQ(shown.checked, c.shownChecked);
    EXPECT_EQ(Stored(store, kTipIndexValue), c.indexAfter);
    EXPECT_EQ(Stored(store, kShowTipValue), c.flagAfter);
}

const std::string kTip3 =
    "Quillon can check your mailbox in the background using commnad line options.";

const TipCase kTipCases[] = {
    {"IndexThree", 3, 1, Ending::Close, kTip3, true, 4, 1},
    {"EnterActsAsClose", 3, 1, Ending::Enter, kTip3, true, 4, 1},
    {"IndexTenIsEmptyAndWrapsToZero", 10, 0, Ending::Close, "", false, 0, 0},
    {"IndexBeyondTheTableShowsTipTen", 25, 1, Ending::Close, "", true, 0, 1},
    {"NegativeIndexShowsTipTen", kMinusOne, 1, Ending::Close, "", true, 0, 1},
    {"NothingStoredShowsTipZeroUnchecked", std::nullopt, std::nullopt, Ending::Close,
     std::string(CTipDlg::TipText(0)), false, 1, 0},
    {"EscapeStoresNothing", 3, 1, Ending::Escape, kTip3, true, 3, 1},
    {"EscapeWithNothingStored", std::nullopt, std::nullopt, Ending::Escape,
     std::string(CTipDlg::TipText(0)), false, std::nullopt, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, TipDlgTest, testing::ValuesIn(kTipCases), CaseName{});

TEST(TipCycleTest, SuccessiveOpeningsCycleThroughElevenTips) {
    TempStore store;
    for (int opening = 0; opening < 12; ++opening) {
        SCOPED_TRACE(opening);
        EXPECT_EQ(OpenTip(store, Ending::Close).text, CTipDlg::TipText(opening % 11));
    }
    EXPECT_EQ(Stored(store, kTipIndexValue), 1u);
}

TEST(TipCycleTest, TheCheckBoxDecidesTheStartUpFlag) {
    TempStore store;
    EXPECT_FALSE(ShowTipAtStartup(store)); // never stored: off, so unattended runs open nothing

    OpenTip(store, Ending::Close, /*toggleBox=*/true);
    EXPECT_EQ(Stored(store, kShowTipValue), 1u);
    EXPECT_TRUE(ShowTipAtStartup(store));

    OpenTip(store, Ending::Escape, /*toggleBox=*/true); // forgotten
    EXPECT_TRUE(ShowTipAtStartup(store));

    EXPECT_TRUE(OpenTip(store, Ending::Close, /*toggleBox=*/true).checked);
    EXPECT_EQ(Stored(store, kShowTipValue), 0u);
    EXPECT_FALSE(ShowTipAtStartup(store));
}

TEST(TipCycleTest, TipsKeepTheirPublishedWording) {
    EXPECT_NE(CTipDlg::TipText(0).find("www.example.com"), std::string_view::npos);
    EXPECT_EQ(CTipDlg::TipText(1),
              "You can filter mail into different Folders based on the contents of the email. "
              "For example, Quillon can put all the mail from a certain person into a Folder, or "
              "all mail with a certain subject");
    EXPECT_EQ(CTipDlg::TipText(2),
              "Quillon will periodically check your mailbox for new mail. Set the frequency of "
              "the checks using the Mailbox Page of the Options Dialog.");
    EXPECT_EQ(CTipDlg::TipText(3), kTip3);
    EXPECT_EQ(CTipDlg::TipText(4), "Quillon can remove spam from your mailbox by deleting mail "
                                   "from certain addresses or with certain subjects.");
    EXPECT_EQ(CTipDlg::TipText(5), "If you use Quillon in an unusual way, let us know and we'll "
                                   "consider adding your tip to our database.");
    for (int index = 6; index <= 10; ++index) {
        EXPECT_EQ(CTipDlg::TipText(index), "");
    }
}

TEST(TipCycleTest, DialogHasItsTitleAndControls) {
    TempStore store;
    CTipDlg dialog(store);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Quillon Tip of the Day");
    EXPECT_EQ(dialog.findChild<QCheckBox*>()->text().toStdString(), "&Show Tip of Startup");
    EXPECT_EQ(dialog.findChild<QPushButton*>()->text().toStdString(), "Close");
}

} // namespace
} // namespace quillon::test
