#include "app/settings/CFilterPage.h"
#include "tests/app/SettingsDialogFixture.h"
#include "tests/support/FilterRules.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <array>

namespace quillon::test {
namespace {

using Row = std::array<QString, 4>;

class FilterPageTest : public SettingsDialogTest {
public:
    // Plants `count` filters in the record: field "From", contents "c<i>", target "t<i>".
    void PlantFilters(int count) {
        for (int i = 0; i < count && i < kMaxFilters; ++i) {
            FillFilter(doc.Settings().filters[i], "From", "c" + std::to_string(i),
                       static_cast<FilterAction>(i % 4), "t" + std::to_string(i));
        }
        doc.Settings().filterCount = count;
        recordBefore = doc.Settings();
    }

    // Opens the dialog on the Filter page and runs `script` with the page and its controls.
    struct Controls {
        CFilterPage* page;
        QComboBox* field;
        QLineEdit* contents;
        QComboBox* action;
        QLineEdit* target;
        QPushButton* add;
        QPushButton* remove;
        QTreeWidget* list;
    };
    int RunFilterPage(const std::function<void(CSettingsDlg&, const Controls&)>& script) {
        return RunDialog([&](CSettingsDlg& dlg) {
            dlg.SelectPage(kFilterSlot);
            CSettingsPage& page = *dlg.page(kFilterSlot);
            const Controls controls{static_cast<CFilterPage*>(&page),
                                    ControlOf<QComboBox>(page, IDC_FILTER_FIELD),
                                    ControlOf<QLineEdit>(page, IDC_FILTER_CONTENTS),
                                    ControlOf<QComboBox>(page, IDC_FILTER_ACTION),
                                    ControlOf<QLineEdit>(page, IDC_FILTER_TARGET),
                                    ControlOf<QPushButton>(page, IDC_FILTER_ADD),
                                    ControlOf<QPushButton>(page, IDC_FILTER_DELETE),
                                    ControlOf<QTreeWidget>(page, IDC_FILTER_LIST)};
            script(dlg, controls);
        });
    }

    static void Add(const Controls& c, int field, const QString& contents, int action,
                    const QString& target) {
        c.field->setCurrentIndex(field);
        c.contents->setText(contents);
        c.action->setCurrentIndex(action);
        c.target->setText(target);
        QTest::mouseClick(c.add, Qt::LeftButton);
    }

    static void ClickRow(const Controls& c, int row, Qt::KeyboardModifiers modifiers = {}) {
        QTreeWidgetItem* item = c.list->topLevelItem(row);
        c.list->scrollToItem(item);
        const QRect rect = c.list->visualItemRect(item);
        QTest::mouseClick(c.list->viewport(), Qt::LeftButton, modifiers, rect.center());
    }

    static std::vector<Row> Rows(const Controls& c) {
        std::vector<Row> rows;
        for (int i = 0; i < c.list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = c.list->topLevelItem(i);
            rows.push_back({item->text(0), item->text(1), item->text(2), item->text(3)});
        }
        return rows;
    }

    static QStringList Items(const QComboBox* combo) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) {
            items << combo->itemText(i);
        }
        return items;
    }
};

TEST_F(FilterPageTest, OpensWithAnEmptyListOnARecordWithoutFilters) {
    RunFilterPage([&](CSettingsDlg&, const Controls& c) {
        EXPECT_EQ(c.list->topLevelItemCount(), 0);
        EXPECT_TRUE(c.add->isEnabled());
        EXPECT_FALSE(c.remove->isEnabled());
        EXPECT_EQ(Items(c.field),
                  QStringList({"Content-Type", "Date", "From", "Subject", "To", "X-Priority"}));
        EXPECT_EQ(Items(c.action), QStringList({"Copy to Directory", "Delete From Mailbox",
                                                "Execute Program", "Ignore"}));
        EXPECT_EQ(c.field->currentText(), "Subject");
        EXPECT_EQ(c.action->currentText(), "Copy to Directory");
        const char* headings[] = {"Field", "Contents", "Action", "Directory/Program"};
        const int widths[] = {65, 100, 65, 200};
        ASSERT_EQ(c.list->columnCount(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(c.list->headerItem()->text(i), headings[i]);
            EXPECT_EQ(c.list->columnWidth(i), widths[i]);
        }
    });
}

TEST_F(FilterPageTest, AddIsDisabledAtSixtyFourFiltersAndEnabledByADeletion) {
    PlantFilters(63);
    RunFilterPage([&](CSettingsDlg&, const Controls& c) {
        EXPECT_TRUE(c.add->isEnabled());
        Add(c, 0, "last", 3, "");
        EXPECT_EQ(c.page->filterCount(), 64);
        EXPECT_FALSE(c.add->isEnabled());

        ClickRow(c, 10);
        EXPECT_TRUE(c.remove->isEnabled());
        QTest::mouseClick(c.remove, Qt::LeftButton);
        EXPECT_EQ(c.list->topLevelItemCount(), 63);
        EXPECT_TRUE(c.add->isEnabled());
        EXPECT_FALSE(c.remove->isEnabled());
    });
    PlantFilters(64);
    RunFilterPage([&](CSettingsDlg&, const Controls& c) { EXPECT_FALSE(c.add->isEnabled()); });
}

// After each "&Add" only the Contents edit is empty; "Copy to Directory" targets end in the
// separator, other targets stay as typed, and the list shows "Delete" for the deleting action.
TEST_F(FilterPageTest, AddAppendsTheFilterFromTheControls) {
    struct Case {
        int action;
        QString target;
        std::string storedTarget;
        QString listAction;
    };
    const Case cases[] = {
        {0, "/srv/saved", "/srv/saved/", "Copy to Directory"},
        {0, "", "/", "Copy to Directory"},
        {1, "", "", "Delete"},
        {1, "/kept", "/kept", "Delete"},
        {2, "/usr/bin/notify -q", "/usr/bin/notify -q", "Execute Program"},
        {3, "", "", "Ignore"},
    };
    RunFilterPage([&](CSettingsDlg& dlg, const Controls& c) {
        int row = 0;
        for (const Case& k : cases) {
            Add(c, 2, "offer", k.action, k.target);
            const FilterRule& entry = c.page->filter(row);
            EXPECT_EQ(GetText(entry.fieldName), "From");
            EXPECT_EQ(GetText(entry.contents), "offer");
            EXPECT_EQ(entry.action, k.action);
            EXPECT_EQ(GetText(entry.target), k.storedTarget);
            EXPECT_EQ(Rows(c)[row],
                      (Row{"From", "offer", k.listAction, QString::fromStdString(k.storedTarget)}));
            EXPECT_EQ(c.contents->text(), "");
            EXPECT_EQ(c.field->currentText(), "From");
            EXPECT_EQ(c.action->currentIndex(), k.action);
            EXPECT_EQ(c.target->text(), k.target);
            ++row;
        }
        dlg.OnOK();
    });
    ASSERT_EQ(doc.Settings().filterCount, 6);
    for (int i = 0; i < 6; ++i) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&doc.Settings().filters[i]);
        for (int offset : {16, 49, 50, 51, 120, 121, 122, 123, 124, 125, 126, 127}) {
            EXPECT_EQ(bytes[offset], 0) << "entry " << i << " byte " << offset;
        }
    }
}

TEST_F(FilterPageTest, AddCutsTextsToTheirAreas) {
    const QString e = QString::fromUtf8("\xC3\xA9"); // two bytes
    RunFilterPage([&](CSettingsDlg&, const Controls& c) {
        c.contents->clear();
        QTest::keyClicks(c.contents, QString(33, u'k'));
        EXPECT_EQ(c.contents->text().size(), 32) << "the edit takes 32 characters";
        c.target->clear();
        QTest::keyClicks(c.target, QString(65, u't'));
        EXPECT_EQ(c.target->text().size(), 64);
        c.action->setCurrentIndex(0);
        QTest::mouseClick(c.add, Qt::LeftButton);
        EXPECT_EQ(GetText(c.page->filter(0).contents), std::string(31, 'k'));
        EXPECT_EQ(GetText(c.page->filter(0).target), std::string(62, 't') + "/");

        Add(c, 0, QString(30, u'k') + e, 2, QString(64, u't'));
        EXPECT_EQ(GetText(c.page->filter(1).contents), std::string(30, 'k'));
        EXPECT_EQ(GetText(c.page->filter(1).target), std::string(62, 't'));
    });
}

// With the second and third rows selected, only the first selected row (the second) goes.
TEST_F(FilterPageTest, DeletingTheSecondOfThreeKeepsTheOthersInOrder) {
    PlantFilters(3);
    const FilterRule first = doc.Settings().filters[0];
    const FilterRule third = doc.Settings().filters[2];
    RunFilterPage([&](CSettingsDlg& dlg, const Controls& c) {
        ClickRow(c, 2);
        ClickRow(c, 1, Qt::ControlModifier);
        ASSERT_EQ(c.list->selectedItems().size(), 2);
        QTest::mouseClick(c.remove, Qt::LeftButton);
        ASSERT_EQ(c.page->filterCount(), 2);
        EXPECT_EQ(Rows(c), (std::vector<Row>{{"From", "c0", "Copy to Directory", "t0"},
                                             {"From", "c2", "Execute Program", "t2"}}));
        EXPECT_FALSE(c.remove->isEnabled());
        dlg.OnOK();
    });
    EXPECT_EQ(doc.Settings().filterCount, 2);
    EXPECT_EQ(std::memcmp(&doc.Settings().filters[0], &first, sizeof first), 0);
    EXPECT_EQ(std::memcmp(&doc.Settings().filters[1], &third, sizeof third), 0);
}

// A click beside the rows enables "Delete"; with no row selected it then changes nothing.
TEST_F(FilterPageTest, DeleteWithNothingSelectedChangesNothing) {
    PlantFilters(2);
    RunFilterPage([&](CSettingsDlg&, const Controls& c) {
        const QPoint beside(10, c.list->viewport()->height() - 5);
        ASSERT_EQ(c.list->itemAt(beside), nullptr);
        QTest::mouseClick(c.list->viewport(), Qt::LeftButton, {}, beside);
        c.list->clearSelection();
        EXPECT_TRUE(c.remove->isEnabled());
        QTest::mouseClick(c.remove, Qt::LeftButton);
        EXPECT_EQ(c.page->filterCount(), 2);
        EXPECT_EQ(c.list->topLevelItemCount(), 2);
        EXPECT_TRUE(c.remove->isEnabled());
    });
}

TEST_F(FilterPageTest, CancelDiscardsAdditionsAndDeletions) {
    PlantFilters(2);
    const int result = RunFilterPage([&](CSettingsDlg& dlg, const Controls& c) {
        Add(c, 3, "a", 3, "");
        Add(c, 3, "b", 3, "");
        ClickRow(c, 0);
        QTest::mouseClick(c.remove, Qt::LeftButton);
        dlg.OnCancel();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(SameBytes(doc.Settings(), recordBefore));
}

// Stored records outside the data model: the count is bounded to the table, an unknown action
// shows as its number, a text without its terminator stops at its area's end. OK then stores
// the bounded count and the entries unchanged.
TEST_F(FilterPageTest, OutOfRangeStoredFiltersShowSafely) {
    PlantFilters(64);
    doc.Settings().filterCount = 100;
    doc.Settings().filters[5].action = 9;
    std::memset(doc.Settings().filters[0].fieldName, 'F',
                sizeof doc.Settings().filters[0].fieldName);
    const SettingsRecord planted = doc.Settings();
    RunFilterPage([&](CSettingsDlg& dlg, const Controls& c) {
        EXPECT_EQ(c.list->topLevelItemCount(), 64);
        EXPECT_FALSE(c.add->isEnabled());
        EXPECT_EQ(Rows(c)[5][2], "9");
        EXPECT_EQ(Rows(c)[0][0], QString(17, u'F'));
        dlg.OnOK();
    });
    EXPECT_EQ(doc.Settings().filterCount, 64);
    EXPECT_EQ(std::memcmp(doc.Settings().filters, planted.filters, sizeof planted.filters), 0);

    doc.Settings().filterCount = -3;
    RunFilterPage([&](CSettingsDlg& dlg, const Controls& c) {
        EXPECT_EQ(c.list->topLevelItemCount(), 0);
        EXPECT_TRUE(c.add->isEnabled());
        dlg.OnOK();
    });
    EXPECT_EQ(doc.Settings().filterCount, 0);
}

// A slot freed by a deletion still holds the moved entry's bytes; a filter added there is
// built from zero.
TEST_F(FilterPageTest, AnAddedFilterHasNoBytesOfAnEarlierEntry) {
    PlantFilters(2);
    doc.Settings().filters[1].spare = 0x7F7F7F7F;
    std::memset(doc.Settings().filters[1].contents, 'z', sizeof doc.Settings().filters[1].contents);
    const FilterRule moved = doc.Settings().filters[1];
    RunFilterPage([&](CSettingsDlg& dlg, const Controls& c) {
        ClickRow(c, 0);
        QTest::mouseClick(c.remove, Qt::LeftButton);
        Add(c, 4, "x", 3, "");
        dlg.OnOK();
    });
    ASSERT_EQ(doc.Settings().filterCount, 2);
    EXPECT_EQ(std::memcmp(&doc.Settings().filters[0], &moved, sizeof moved), 0)
        << "stored entries are taken over as they are";
    FilterRule expected;
    std::memset(&expected, 0, sizeof expected);
    SetText(expected.fieldName, "To");
    SetText(expected.contents, "x");
    expected.action = 3;
    EXPECT_EQ(std::memcmp(&doc.Settings().filters[1], &expected, sizeof expected), 0);
}

} // namespace
} // namespace quillon::test
