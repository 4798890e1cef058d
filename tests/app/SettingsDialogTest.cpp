#include "app/DialogWidgets.h"
#include "tests/app/SettingsDialogFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QWindow>

namespace quillon::test {
namespace {

QPushButton* DialogButton(CSettingsDlg& dlg, int id) {
    return dlg.findChild<QPushButton*>(QStringLiteral("control%1").arg(id));
}

TEST_F(SettingsDialogTest, OpensWithTheFiveTabsAndTheMailboxPageShown) {
    RunDialog([&](CSettingsDlg& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "Quillon - Settings");
        CTabCtrl* tabs = dlg.tabCtrl();
        ASSERT_EQ(tabs->GetItemCount(), 5);
        const char* labels[] = {"Mailbox", "Directories", "Filter", "Advanced", "Security"};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(tabs->tabBar()->tabText(i), labels[i]);
        }
        EXPECT_EQ(tabs->GetCurSel(), 0);
        const QRect client = tabs->GetClientRect();
        for (int slot = 0; slot < 5; ++slot) {
            ASSERT_NE(dlg.page(slot), nullptr);
            EXPECT_EQ(dlg.page(slot)->isVisible(), slot == 0) << slot;
            EXPECT_EQ(dlg.page(slot)->geometry(),
                      QRect(2, 32, client.width() - 4, client.height() - 34));
        }
        // The row of tabs ends above the pages.
        EXPECT_LE(tabs->tabBar()->geometry().bottom(), 32);
    });
}

// The shown page's controls come first in tab order, then OK and Cancel.
TEST_F(SettingsDialogTest, FocusStartsOnThePageAndTabReachesTheButtons) {
    RunDialog([&](CSettingsDlg& dlg) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        EXPECT_EQ(QApplication::focusWidget(),
                  ControlOf<QLineEdit>(*dlg.page(kMailboxSlot), IDC_MAILBOX_SERVER));
        QWidget* autoCheck = ControlOf<QWidget>(*dlg.page(kMailboxSlot), IDC_MAILBOX_AUTO_CHECK);
        autoCheck->setFocus();
        QTest::keyClick(autoCheck, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), DialogButton(dlg, IDOK));
        QTest::keyClick(DialogButton(dlg, IDOK), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), DialogButton(dlg, IDCANCEL));
        QTest::keyClick(DialogButton(dlg, IDCANCEL), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(),
                  ControlOf<QLineEdit>(*dlg.page(kMailboxSlot), IDC_MAILBOX_SERVER));
    });
}

TEST_F(SettingsDialogTest, CancelLeavesRecordAndStoreUnchanged) {
    const ValueWriteLog writes(store.registryPath());
    const int result = RunDialog([&](CSettingsDlg& dlg) {
        ControlOf<QLineEdit>(*dlg.page(kMailboxSlot), IDC_MAILBOX_SERVER)
            ->setText("other.example.net");
        ControlOf<QLineEdit>(*dlg.page(kDirectoriesSlot), IDC_DIRECTORIES_DIRECTORY)
            ->setText("/tmp/x");
        ControlOf<QLineEdit>(*dlg.page(kFilterSlot), IDC_FILTER_CONTENTS)->setText("offer");
        ControlOf<QPushButton>(*dlg.page(kFilterSlot), IDC_FILTER_ADD)->click();
        QTest::mouseClick(DialogButton(dlg, IDCANCEL), Qt::LeftButton);
        EXPECT_FALSE(dlg.isVisible());
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(SameBytes(doc.Settings(), recordBefore));
    EXPECT_EQ(StoredBytes(), storedBefore);
    EXPECT_EQ(writes.Count("Settings00"), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(SettingsDialogTest, OkWithEveryPageValidStoresTheRecordOnceAndCloses) {
    const ValueWriteLog writes(store.registryPath());
    const int result = RunDialog([&](CSettingsDlg& dlg) {
        ControlOf<QLineEdit>(*dlg.page(kMailboxSlot), IDC_MAILBOX_SERVER)
            ->setText("pop.example.net");
        ControlOf<QLineEdit>(*dlg.page(kMailboxSlot), IDC_MAILBOX_USER_NAME)->setText("joe");
        ControlOf<QLineEdit>(*dlg.page(kDirectoriesSlot), IDC_DIRECTORIES_DIRECTORY)
            ->setText("/srv/mail");
        ControlOf<QPushButton>(*dlg.page(kFilterSlot), IDC_FILTER_ADD)->click();
        ControlOf<QLineEdit>(*dlg.page(kAdvancedSlot), IDC_ADVANCED_RESPONSE_TIMEOUT)
            ->setText("90");
        QTest::mouseClick(DialogButton(dlg, IDOK), Qt::LeftButton);
        EXPECT_FALSE(dlg.isVisible());
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(GetText(doc.Settings().host), "pop.example.net");
    EXPECT_EQ(GetText(doc.Settings().userName), "joe");
    EXPECT_EQ(GetText(doc.Settings().saveDirectory), "/srv/mail/");
    EXPECT_EQ(doc.Settings().filterCount, 1);
    EXPECT_EQ(doc.Settings().responseTimeout, 90);
    EXPECT_TRUE(SameBytes(StoredRecord(), doc.Settings())) << "the store holds the new record";
    EXPECT_EQ(writes.Count("Settings00"), 1);
}

TEST_F(SettingsDialogTest, RefusingAdvancedPageKeepsTheDialogOpenOnTheShownTab) {
    RunDialog([&](CSettingsDlg& dlg) {
        ControlOf<QLineEdit>(*dlg.page(kMailboxSlot), IDC_MAILBOX_SERVER)
            ->setText("pop.example.net");
        ControlOf<QLineEdit>(*dlg.page(kDirectoriesSlot), IDC_DIRECTORIES_DIRECTORY)
            ->setText("/srv/mail");
        ControlOf<QPushButton>(*dlg.page(kFilterSlot), IDC_FILTER_ADD)->click();
        ControlOf<QLineEdit>(*dlg.page(kAdvancedSlot), IDC_ADVANCED_RESPONSE_TIMEOUT)->setText("1");

        QTest::mouseClick(DialogButton(dlg, IDOK), Qt::LeftButton);

        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "The Response Timeout must be between 2 and 120 seconds.");
        EXPECT_EQ(messages[0].owner, dlg.page(kAdvancedSlot));
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.tabCtrl()->GetCurSel(), kMailboxSlot);
        EXPECT_TRUE(dlg.page(kMailboxSlot)->isVisible());
        EXPECT_EQ(GetText(doc.Settings().host), "pop.example.net");
        EXPECT_EQ(GetText(doc.Settings().saveDirectory), "/srv/mail/");
        EXPECT_EQ(doc.Settings().filterCount, 1);
        EXPECT_EQ(doc.Settings().responseTimeout, 30);
        EXPECT_EQ(StoredBytes(), storedBefore);
    });
    // The pages applied before the refusal stay in the record after Cancel, unsaved.
    EXPECT_EQ(GetText(doc.Settings().host), "pop.example.net");
    EXPECT_EQ(StoredBytes(), storedBefore);
}

// The first page that refuses ends OK: the pages after it neither check nor write anything.
TEST_F(SettingsDialogTest, TheFirstRefusalStopsTheLaterPages) {
    const ValueWriteLog writes(store.registryPath());
    RunDialog([&](CSettingsDlg& dlg) {
        dlg.SelectPage(kAdvancedSlot);
        ControlOf<QLineEdit>(*dlg.page(kMailboxSlot), IDC_MAILBOX_SERVER)->clear();
        ControlOf<QLineEdit>(*dlg.page(kDirectoriesSlot), IDC_DIRECTORIES_DIRECTORY)
            ->setText("/srv/mail");
        ControlOf<QPushButton>(*dlg.page(kFilterSlot), IDC_FILTER_ADD)->click();
        ControlOf<QLineEdit>(*dlg.page(kAdvancedSlot), IDC_ADVANCED_RESPONSE_TIMEOUT)->setText("1");

        dlg.OnOK();

        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, "Quillon Settings");
        EXPECT_EQ(messages[0].owner, dlg.page(kMailboxSlot));
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.tabCtrl()->GetCurSel(), kAdvancedSlot);
    });
    EXPECT_TRUE(SameBytes(doc.Settings(), recordBefore));
    EXPECT_EQ(writes.Count("Settings00"), 0);
}

// Enter and Escape in a page's controls act on the whole dialog. The Filter page has no default
// button: Enter in its Contents edit is the dialog's OK, and no filter is added.
TEST_F(SettingsDialogTest, EnterAndEscapeInAPageActOnTheDialog) {
    struct Case {
        int slot;
        int control;
        Qt::Key key;
        int expected;
    };
    const Case cases[] = {
        {kMailboxSlot, IDC_MAILBOX_SERVER, Qt::Key_Return, IDOK},
        {kDirectoriesSlot, IDC_DIRECTORIES_DIRECTORY, Qt::Key_Enter, IDOK},
        {kFilterSlot, IDC_FILTER_CONTENTS, Qt::Key_Return, IDOK},
        {kAdvancedSlot, IDC_ADVANCED_RESPONSE_TIMEOUT, Qt::Key_Escape, IDCANCEL},
        {kMailboxSlot, IDC_MAILBOX_REMOVE_MAIL, Qt::Key_Return, IDOK}, // a check box
        {kSecuritySlot, IDC_SECURITY_PORT, Qt::Key_Return, IDOK},
    };
    for (const Case& c : cases) {
        const int result = RunDialog([&](CSettingsDlg& dlg) {
            dlg.SelectPage(c.slot);
            QWidget* control =
                dlg.page(c.slot)->findChild<QWidget*>(QStringLiteral("control%1").arg(c.control));
            ASSERT_NE(control, nullptr);
            if (auto* edit = qobject_cast<QLineEdit*>(control)) {
                edit->setText(edit->text() + "x");
            }
            control->setFocus();
            QTest::keyClick(control, c.key);
        });
        EXPECT_EQ(result, c.expected) << c.slot << " " << c.control;
        EXPECT_EQ(doc.Settings().filterCount, 0);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(SettingsDialogTest, TextTypedOnATabIsKeptAfterSwitchingAwayAndBack) {
    RunDialog([&](CSettingsDlg& dlg) {
        QLineEdit* server = ControlOf<QLineEdit>(*dlg.page(kMailboxSlot), IDC_MAILBOX_SERVER);
        server->clear();
        QTest::keyClicks(server, "typed.example.org");
        QTabBar* bar = dlg.tabCtrl()->tabBar();

        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
        EXPECT_EQ(dlg.tabCtrl()->GetCurSel(), 2);
        EXPECT_TRUE(dlg.page(kFilterSlot)->isVisible());
        EXPECT_FALSE(dlg.page(kMailboxSlot)->isVisible());

        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        EXPECT_TRUE(dlg.page(kMailboxSlot)->isVisible());
        EXPECT_EQ(server->text(), "typed.example.org");
    });
}

struct PageKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int step;
};

const PageKey kPageKeys[] = {
    {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, 1},
    {"Ctrl+Shift+Tab", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, -1},
    {"Ctrl+Shift+Backtab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
    {"Ctrl+PageDown", Qt::Key_PageDown, Qt::ControlModifier, 1},
    {"Ctrl+PageUp", Qt::Key_PageUp, Qt::ControlModifier, -1},
};

int Wrapped(int index, int count) {
    return (index % count + count) % count;
}

// Only the selected tab's page shows, and the focus went along to it.
testing::AssertionResult ShowsPage(CSettingsDlg& dlg, int index) {
    if (dlg.tabCtrl()->GetCurSel() != index) {
        return testing::AssertionFailure()
               << "tab " << dlg.tabCtrl()->GetCurSel() << " selected, not " << index;
    }
    for (int slot = 0; slot < CSettingsDlg::kPageSlots; ++slot) {
        if (dlg.page(slot) && dlg.page(slot)->isVisible() != (slot == index)) {
            return testing::AssertionFailure() << "page " << slot << " shown: " << (slot != index);
        }
    }
    if (dlg.page(index) && !dlg.page(index)->isAncestorOf(QApplication::focusWidget())) {
        return testing::AssertionFailure() << "the focus is not on page " << index;
    }
    return testing::AssertionSuccess();
}

// The keys of every tabbed dialog go round the pages, wrapping from the last to the first and
// back, with the focus on the shown page.
TEST_F(SettingsDialogTest, CtrlTabAndCtrlPageKeysGoRoundThePages) {
    for (const PageKey& key : kPageKeys) {
        SCOPED_TRACE(key.name);
        RunDialog([&](CSettingsDlg& dlg) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
            const int count = dlg.tabCtrl()->GetItemCount();
            for (int press = 1; press <= count + 1; ++press) {
                QTest::keyClick(QApplication::focusWidget(), key.key, key.modifiers);
                ASSERT_TRUE(ShowsPage(dlg, Wrapped(press * key.step, count)));
            }
        });
    }
}

// Lists, combo boxes and edits use PageDown and PageUp themselves; with Ctrl held the keys go to
// the dialog from every control. On OK or Cancel the focus stays where it is.
TEST_F(SettingsDialogTest, PageKeysSwitchPagesWhicheverControlHasTheFocus) {
    RunDialog([&](CSettingsDlg& dlg) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        const int count = dlg.tabCtrl()->GetItemCount();
        for (int slot = 0; slot < count; ++slot) {
            dlg.SelectPage(slot);
            QList<QWidget*> controls = dlg.page(slot)->findChildren<QWidget*>();
            controls.removeIf([](QWidget* w) { return !(w->focusPolicy() & Qt::TabFocus); });
            ASSERT_FALSE(controls.isEmpty());
            for (QWidget* control : controls) {
                SCOPED_TRACE(control->objectName().toStdString());
                dlg.SelectPage(slot);
                control->setFocus();
                QTest::keyClick(control, Qt::Key_PageDown, Qt::ControlModifier);
                ASSERT_TRUE(ShowsPage(dlg, Wrapped(slot + 1, count)));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
                ASSERT_TRUE(ShowsPage(dlg, slot));
            }
        }
        dlg.SelectPage(0);
        QPushButton* cancel = DialogButton(dlg, IDCANCEL);
        cancel->setFocus();
        QTest::keyClick(cancel, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(dlg.tabCtrl()->GetCurSel(), 1);
        EXPECT_EQ(QApplication::focusWidget(), cancel);
    });
}

TEST_F(SettingsDialogTest, ACloseRequestToAPageCancelsTheDialog) {
    const int result = RunDialog([&](CSettingsDlg& dlg) { dlg.page(kDirectoriesSlot)->close(); });
    EXPECT_EQ(result, IDCANCEL);
}

// A timer of the main loop keeps firing inside the dialog's modal loop: here it ends it.
TEST_F(SettingsDialogTest, TimersKeepRunningWhileTheDialogIsOpen) {
    const ExpectModal expected(CSettingsDlg::staticMetaObject);
    CSettingsDlg dlg(nullptr);
    dlg.SetDocument(&doc);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &dlg, [&] {
        if (++ticks == 3) {
            dlg.OnCancel();
        }
    });
    timer.start(1);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_GE(ticks, 3);
}

// Opened without a parent, the dialog stays above the main window without belonging to it: the
// main window may go away while the dialog runs (the program can end during a modal loop).
TEST_F(SettingsDialogTest, WithoutAParentItIsModalOverTheMainWindow) {
    auto* main = new QMainWindow;
    main->resize(400, 300);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    RunDialog([&](CSettingsDlg& dlg) {
        EXPECT_EQ(dlg.parentWidget(), nullptr);
        ASSERT_NE(dlg.windowHandle(), nullptr);
        EXPECT_EQ(dlg.windowHandle()->transientParent(), main->windowHandle());
        EXPECT_EQ(QApplication::activeModalWidget(), &dlg);
        delete main;
        EXPECT_TRUE(dlg.isVisible());
    });
}

TEST_F(SettingsDialogTest, WithoutADocumentNothingOpens) {
    CSettingsDlg dlg(nullptr);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

} // namespace
} // namespace quillon::test
