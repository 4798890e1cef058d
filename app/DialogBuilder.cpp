#include "app/DialogBuilder.h"

#include "app/DialogWidgets.h"
#include "resources/Pictures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdlib>
#include <vector>

namespace quillon {

namespace {

constexpr int kIconPixels = 32;
constexpr int kLetterCount = 52;

// a * b / c rounded half away from zero, as the system's MulDiv does.
int MulDiv(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

QString TextOf(const ControlTemplate& control) {
    return control.text ? QString::fromUtf8(control.text) : QString();
}

bool HasMnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'&') {
            if (text[i + 1] != u'&') {
                return true;
            }
            ++i;
        }
    }
    return false;
}

// The text as shown without a mnemonic: single "&" removed, "&&" shown as "&".
QString WithoutMnemonic(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
        }
        shown += text[i];
    }
    return shown;
}

QPixmap PictureOf(const ControlTemplate& control) {
    const int resourceId = control.text && *control.text ? std::atoi(control.text) : kIconResource;
    return LoadPicture(resourceId);
}

QWidget* MakeLabel(const ControlTemplate& control) {
    auto* label = new QLabel(TextOf(control));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    const Qt::Alignment horizontal =
        (control.style & style::Centered) ? Qt::AlignHCenter : Qt::AlignLeft;
    label->setAlignment(horizontal | Qt::AlignTop);
    return label;
}

QWidget* MakeEdit(const ControlTemplate& control) {
    auto* edit = new QLineEdit;
    edit->setFrame((control.style & style::Border) != 0);
    if (control.style & style::Password) {
        edit->setEchoMode(QLineEdit::Password);
    }
    const bool digitsOnly = (control.style & style::DigitsOnly) != 0;
    const bool fitWidth = (control.style & style::AutoHScroll) == 0;
    if (digitsOnly || fitWidth) {
        edit->setValidator(new EditInputValidator(edit, digitsOnly, fitWidth));
    }
    return edit;
}

QWidget* MakePushButton(const ControlTemplate& control) {
    auto* button = new QPushButton(TextOf(control));
    if (control.style & style::DefaultButton) {
        button->setDefault(true);
    }
    return button;
}

QWidget* MakeGroupBox(const ControlTemplate& control) {
    auto* group = new DialogGroupBox(TextOf(control));
    group->setFocusPolicy(Qt::NoFocus);
    return group;
}

QWidget* MakeComboBox(const ControlTemplate& control) {
    auto* combo = new QComboBox;
    for (const char* item : control.initialData) {
        combo->addItem(QString::fromUtf8(item));
    }
    return combo;
}

QWidget* MakeListView(const ControlTemplate& control) {
    auto* list = new QTreeWidget;
    list->setColumnCount(0);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSortingEnabled(false);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode((control.style & style::MultipleSelection)
                               ? QAbstractItemView::ExtendedSelection
                               : QAbstractItemView::SingleSelection);
    list->setFrameShape((control.style & style::Border) ? QFrame::StyledPanel : QFrame::NoFrame);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return list;
}

QWidget* MakePicture(const ControlTemplate& control) {
    auto* picture = new QLabel;
    QPixmap pixmap = PictureOf(control);
    if (control.kind == ControlKind::Icon && !pixmap.isNull()) {
        pixmap =
            pixmap.scaled(kIconPixels, kIconPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    picture->setPixmap(pixmap);
    return picture;
}

QWidget* MakeControl(const ControlTemplate& control) {
    switch (control.kind) {
    case ControlKind::Label:
        return MakeLabel(control);
    case ControlKind::Edit:
        return MakeEdit(control);
    case ControlKind::PushButton:
        return MakePushButton(control);
    case ControlKind::CheckBox:
        return new QCheckBox(TextOf(control));
    case ControlKind::GroupBox:
        return MakeGroupBox(control);
    case ControlKind::ComboBox:
        return MakeComboBox(control);
    case ControlKind::ListView:
        return MakeListView(control);
    case ControlKind::TabControl:
        return new CTabCtrl(nullptr);
    case ControlKind::Icon:
    case ControlKind::Bitmap:
        return MakePicture(control);
    }
    return new QWidget;
}

// The on-screen rectangle. Combo boxes take their closed height from the font (the template's
// height is that of the dropped-down list); pictures take their own size.
QRect PlacementOf(const ControlTemplate& control, QWidget* widget, const DialogBaseUnits& base) {
    QRect rect = MapDialogRect(base, QRect(control.x, control.y, control.width, control.height));
    if (control.kind == ControlKind::ComboBox) {
        const int closedHeight = widget->sizeHint().height();
        auto* combo = static_cast<QComboBox*>(widget);
        const int itemHeight = qMax(1, widget->fontMetrics().height() + 2);
        combo->setMaxVisibleItems(qMax(1, (rect.height() - closedHeight) / itemHeight));
        rect.setHeight(closedHeight);
    } else if (control.kind == ControlKind::Icon) {
        rect.setSize(QSize(kIconPixels, kIconPixels));
    } else if (control.kind == ControlKind::Bitmap) {
        const QPixmap pixmap = static_cast<QLabel*>(widget)->pixmap();
        if (!pixmap.isNull()) {
            rect.setSize(pixmap.deviceIndependentSize().toSize());
        }
    }
    return rect;
}

bool TakesLabelFocus(ControlKind kind) {
    return kind == ControlKind::Edit || kind == ControlKind::ComboBox ||
           kind == ControlKind::ListView;
}

bool TakesFocus(ControlKind kind) {
    return TakesLabelFocus(kind) || kind == ControlKind::CheckBox ||
           kind == ControlKind::PushButton;
}

struct BuiltControl {
    const ControlTemplate* control;
    QWidget* widget;
};

// The control a label names: the nearest edit, combo box or list to its right on the same
// line, else the next one in tab order.
QWidget* LabelledControl(const std::vector<BuiltControl>& built, std::size_t labelIndex) {
    const QRect label = built[labelIndex].widget->geometry();
    QWidget* nearest = nullptr;
    for (const BuiltControl& candidate : built) {
        const QRect rect = candidate.widget->geometry();
        const bool sameLine = rect.top() <= label.bottom() && rect.bottom() >= label.top();
        if (TakesLabelFocus(candidate.control->kind) && sameLine && rect.left() >= label.left() &&
            (!nearest || rect.left() < nearest->geometry().left())) {
            nearest = candidate.widget;
        }
    }
    for (std::size_t i = labelIndex + 1; !nearest && i < built.size(); ++i) {
        if (TakesLabelFocus(built[i].control->kind)) {
            nearest = built[i].widget;
        }
    }
    return nearest;
}

QWidget* NextFocusable(const std::vector<BuiltControl>& built, std::size_t index) {
    for (std::size_t i = index + 1; i < built.size(); ++i) {
        if (TakesFocus(built[i].control->kind)) {
            return built[i].widget;
        }
    }
    return nullptr;
}

void ConnectMnemonics(const std::vector<BuiltControl>& built) {
    for (std::size_t i = 0; i < built.size(); ++i) {
        const ControlTemplate& control = *built[i].control;
        if (control.kind == ControlKind::Label) {
            auto* label = static_cast<QLabel*>(built[i].widget);
            QWidget* buddy = HasMnemonic(label->text()) ? LabelledControl(built, i) : nullptr;
            if (buddy) {
                label->setBuddy(buddy);
            } else {
                label->setText(WithoutMnemonic(label->text()));
            }
        } else if (control.kind == ControlKind::GroupBox) {
            built[i].widget->lower();
            QWidget* target = NextFocusable(built, i);
            if (target && HasMnemonic(TextOf(control))) {
                new MnemonicForwarder(built[i].widget, target);
            }
        }
    }
}

} // namespace

QFont DialogFont(const DialogTemplate& dialogTemplate) {
    QFont font(QString::fromUtf8(dialogTemplate.fontName));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(dialogTemplate.pointSize);
    return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return DialogBaseUnits{MulDiv(letters, 1, kLetterCount), metrics.height()};
}

QRect MapDialogRect(const DialogBaseUnits& base, const QRect& dialogUnits) {
    return QRect(MulDiv(dialogUnits.x(), base.x, 4), MulDiv(dialogUnits.y(), base.y, 8),
                 MulDiv(dialogUnits.width(), base.x, 4), MulDiv(dialogUnits.height(), base.y, 8));
}

DialogControls BuildDialog(QWidget* dialog, const DialogTemplate& dialogTemplate) {
    const QFont font = DialogFont(dialogTemplate);
    dialog->setFont(font);
    const DialogBaseUnits base = BaseUnitsOf(font);
    const QSize size =
        MapDialogRect(base, QRect(0, 0, dialogTemplate.width, dialogTemplate.height)).size();
    if (dialogTemplate.childPage) {
        dialog->resize(size);
    } else {
        dialog->setFixedSize(size);
    }
    if (dialogTemplate.title) {
        dialog->setWindowTitle(QString::fromUtf8(dialogTemplate.title));
    }

    DialogControls controls;
    std::vector<BuiltControl> built;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = MakeControl(control);
        widget->setParent(dialog);
        widget->setGeometry(PlacementOf(control, widget, base));
        widget->show();
        if (control.id != kNoControlId) {
            widget->setObjectName(QStringLiteral("control%1").arg(control.id));
            controls.emplace(control.id, widget);
        }
        built.push_back({&control, widget});
    }
    ConnectMnemonics(built);
    return controls;
}

} // namespace quillon
