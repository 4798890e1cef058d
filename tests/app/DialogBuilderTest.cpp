#include "app/DialogBuilder.h"
#include "app/DialogWidgets.h"
#include "resources/Ids.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace quillon {
namespace {

const DialogTemplate& Template(int id) {
    const DialogTemplate* found = FindDialogTemplate(id);
    EXPECT_NE(found, nullptr) << id;
    static const DialogTemplate empty{};
    return found ? *found : empty;
}

struct Built {
    std::unique_ptr<QDialog> dialog = std::make_unique<QDialog>();
    DialogControls controls;

    explicit Built(int templateId) { controls = BuildDialog(dialog.get(), Template(templateId)); }
    template <class Control> Control* Get(int id) const {
        const auto found = controls.find(id);
        return found == controls.end() ? nullptr : qobject_cast<Control*>(found->second);
    }
    QLabel* LabelWithText(const QString& text) const {
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->text() == text) {
                return label;
            }
        }
        return nullptr;
    }
};

// Base units the way the system computes them: the 52 letters' width / 52, rounded, and the
// font's height; rectangles scaled by x / 4 and y / 8.
TEST(DialogBuilder, PlacesControlsInTheFontsDialogUnits) {
    const Built built(IDD_MAILBOX_PAGE);
    const QFontMetrics metrics(built.dialog->font());
    const double letters =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int baseX = static_cast<int>(std::lround(letters / 52));
    const int baseY = metrics.height();
    const auto px = [](int units, int base, int divisor) {
        return static_cast<int>(std::lround(double(units) * base / divisor));
    };
    EXPECT_EQ(BaseUnitsOf(built.dialog->font()).x, baseX);
    EXPECT_EQ(BaseUnitsOf(built.dialog->font()).y, baseY);
    // The Mail Server edit: 84, 17, 116, 12.
    EXPECT_EQ(built.Get<QLineEdit>(IDC_MAILBOX_SERVER)->geometry(),
              QRect(px(84, baseX, 4), px(17, baseY, 8), px(116, baseX, 4), px(12, baseY, 8)));
    EXPECT_EQ(built.dialog->size(), QSize(px(220, baseX, 4), px(150, baseY, 8)));
    // The fallback for "MS Sans Serif" 8 pt is a real sans-serif font at that size.
    EXPECT_EQ(built.dialog->font().pointSize(), 8);
    EXPECT_FALSE(QFontInfo(built.dialog->font()).family().isEmpty());
}

TEST(DialogBuilder, MakesEachKindOfControlWithItsStyle) {
    const Built mailbox(IDD_MAILBOX_PAGE);
    EXPECT_EQ(mailbox.Get<QLineEdit>(IDC_MAILBOX_PASSWORD)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(mailbox.Get<QLineEdit>(IDC_MAILBOX_SERVER)->echoMode(), QLineEdit::Normal);
    EXPECT_NE(mailbox.Get<QCheckBox>(IDC_MAILBOX_REMOVE_MAIL), nullptr);

    const Built dialog(IDD_SETTINGS);
    EXPECT_EQ(dialog.dialog->windowTitle(), "Quillon - Settings");
    EXPECT_TRUE(dialog.Get<QPushButton>(IDOK)->isDefault());
    EXPECT_FALSE(dialog.Get<QPushButton>(IDCANCEL)->isDefault());
    EXPECT_NE(dialog.Get<CTabCtrl>(IDC_SETTINGS_TABS), nullptr);

    const Built filter(IDD_FILTER_PAGE);
    QComboBox* field = filter.Get<QComboBox>(IDC_FILTER_FIELD);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->count(), 6);
    EXPECT_EQ(field->itemText(5), "X-Priority");
    EXPECT_FALSE(field->isEditable());
    QTreeWidget* list = filter.Get<QTreeWidget>(IDC_FILTER_LIST);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
}

// A digits-only edit that does not scroll takes only what fits in its width; one that scrolls
// takes any length.
TEST(DialogBuilder, NonScrollingEditsTakeOnlyWhatFits) {
    const Built built(IDD_MAILBOX_PAGE);
    built.dialog->show();
    QLineEdit* frequency = built.Get<QLineEdit>(IDC_MAILBOX_FREQUENCY);
    QTest::keyClicks(frequency, "12x34");
    EXPECT_EQ(frequency->text(), "1234");
    QTest::keyClicks(frequency, QString(40, u'9'));
    const int typed = static_cast<int>(frequency->text().size());
    EXPECT_GT(typed, 4);
    EXPECT_LT(typed, 44);
    EXPECT_LE(frequency->fontMetrics().horizontalAdvance(frequency->text()), frequency->width());

    QLineEdit* server = built.Get<QLineEdit>(IDC_MAILBOX_SERVER);
    QTest::keyClicks(server, QString(80, u'w'));
    EXPECT_EQ(server->text().size(), 80);
}

// A label's mnemonic goes to the control it labels, which need not be the next in tab order
// ("Ac&tion" is followed by "&Add"); a group box's mnemonic goes to the next control.
TEST(DialogBuilder, MnemonicsFocusTheLabelledControl) {
    const Built filter(IDD_FILTER_PAGE);
    EXPECT_EQ(filter.LabelWithText("Ac&tion")->buddy(), filter.Get<QComboBox>(IDC_FILTER_ACTION));
    EXPECT_EQ(filter.LabelWithText("&Message Field")->buddy(),
              filter.Get<QComboBox>(IDC_FILTER_FIELD));
    EXPECT_EQ(filter.LabelWithText("&Contents")->buddy(),
              filter.Get<QLineEdit>(IDC_FILTER_CONTENTS));
    EXPECT_EQ(filter.LabelWithText("&Directory/ Program")->buddy(),
              filter.Get<QLineEdit>(IDC_FILTER_TARGET));

    const Built advanced(IDD_ADVANCED_PAGE);
    EXPECT_EQ(advanced.LabelWithText("&Response Timeout")->buddy(),
              advanced.Get<QLineEdit>(IDC_ADVANCED_RESPONSE_TIMEOUT));
    advanced.dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(advanced.dialog.get()));
    advanced.Get<QLineEdit>(IDC_ADVANCED_RESPONSE_TIMEOUT)->setFocus();
    QTest::keyClick(advanced.dialog.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(advanced.Get<QLineEdit>(IDC_ADVANCED_CONNECTION_TIMEOUT)->hasFocus())
        << "\"&Server Connection\"";
    QTest::keyClick(advanced.dialog.get(), Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(advanced.Get<QLineEdit>(IDC_ADVANCED_RESPONSE_TIMEOUT)->hasFocus());
}

// The letter after "&" in a caption; 0 when there is none.
QChar MnemonicOf(const char* caption) {
    const QString text = caption ? QString::fromUtf8(caption) : QString();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'&') {
            if (text[i + 1] != u'&') {
                return text[i + 1].toLower();
            }
            ++i;
        }
    }
    return QChar();
}

// Alt and a letter reach one control: no template gives two captions the same letter.
TEST(DialogBuilder, NoTwoCaptionsOfADialogShareAKeyLetter) {
    for (const auto templates : {SettingsDialogTemplates(), ShellDialogTemplates()}) {
        for (const DialogTemplate& dialogTemplate : templates) {
            std::map<QChar, const char*> captions;
            for (const ControlTemplate& control : dialogTemplate.controls) {
                const QChar letter = MnemonicOf(control.text);
                if (!letter.isNull() && control.kind != ControlKind::Icon &&
                    control.kind != ControlKind::Bitmap) {
                    const auto [first, added] = captions.emplace(letter, control.text);
                    EXPECT_TRUE(added) << "template " << dialogTemplate.id << ": \"" << control.text
                                       << "\" and \"" << first->second << "\"";
                }
            }
        }
    }
}

// Group boxes are behind the controls they frame, even when the template lists them later.
TEST(DialogBuilder, GroupBoxesLieBehindTheirControls) {
    const Built filter(IDD_FILTER_PAGE);
    filter.dialog->show();
    QTreeWidget* list = filter.Get<QTreeWidget>(IDC_FILTER_LIST);
    QWidget* hit = filter.dialog->childAt(list->geometry().center());
    EXPECT_TRUE(hit == list || list->isAncestorOf(hit));
    EXPECT_EQ(filter.dialog->findChild<QGroupBox*>()->focusPolicy(), Qt::NoFocus);
}

// The lines a group box draws and its title, in its dialog's pixels: the etched frame is two
// pixels wide.
std::vector<QRect> GroupBoxMarks(const DialogGroupBox& group) {
    const QRect f = group.FrameRect();
    std::vector<QRect> marks = {
        QRect(f.left(), f.top(), f.width(), 2),
        QRect(f.left(), f.bottom() - 1, f.width(), 2),
        QRect(f.left(), f.top(), 2, f.height()),
        QRect(f.right() - 1, f.top(), 2, f.height()),
        group.TitleRect(),
    };
    for (QRect& mark : marks) {
        mark.translate(group.pos());
    }
    return marks;
}

// A group box's frame line runs through the middle of its title, and neither the title nor the
// frame touches a control of the dialog; the title lies wholly inside the dialog.
TEST(DialogBuilder, GroupBoxesTouchNoControl) {
    for (const auto templates : {SettingsDialogTemplates(), ShellDialogTemplates()}) {
        for (const DialogTemplate& dialogTemplate : templates) {
            const Built built(dialogTemplate.id);
            for (const DialogGroupBox* group : built.dialog->findChildren<DialogGroupBox*>()) {
                SCOPED_TRACE(group->title().toStdString());
                const QRect title = group->TitleRect();
                EXPECT_TRUE(title.isEmpty() ||
                            title.contains(title.center().x(), group->FrameRect().top()));
                EXPECT_TRUE(built.dialog->rect().contains(title.translated(group->pos())));
                for (const QWidget* control : built.dialog->findChildren<QWidget*>()) {
                    if (control->parentWidget() != built.dialog.get() ||
                        qobject_cast<const QGroupBox*>(control)) {
                        continue;
                    }
                    for (const QRect& mark : GroupBoxMarks(*group)) {
                        EXPECT_FALSE(control->geometry().adjusted(-1, -1, 1, 1).intersects(mark))
                            << "template " << dialogTemplate.id << ": "
                            << control->objectName().toStdString() << " at " << control->y()
                            << " touches the mark at " << mark.y();
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace quillon
