#include "app/DialogWidgets.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOption>
#include <QStyleOptionFrame>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>
#include <qdrawutil.h>

namespace quillon {

namespace {

// Tabs start this far from the control's left edge, as the system's tab control draws them.
constexpr int kTabBarIndent = 2;

// QLineEdit keeps this many pixels free on each side of its text.
constexpr int kLineEditTextMargin = 2;

// The frame line breaks this many pixels before and after a group box's title.
constexpr int kGroupTitleGap = 2;

} // namespace

CTabCtrl::CTabCtrl(QWidget* parent) : QWidget(parent), m_wndTabBar(new QTabBar(this)) {
    m_wndTabBar->setDrawBase(false);
    m_wndTabBar->setExpanding(false);
    m_wndTabBar->setUsesScrollButtons(true);
    // Not reached with Tab; a click on a tab focuses the row so the arrow keys switch tabs.
    m_wndTabBar->setFocusPolicy(Qt::ClickFocus);
    for (QWidget* scrollButton : m_wndTabBar->findChildren<QWidget*>()) {
        scrollButton->setFocusPolicy(Qt::NoFocus);
    }
    setFocusPolicy(Qt::NoFocus);
    connect(m_wndTabBar, &QTabBar::currentChanged, this, &CTabCtrl::OnCurrentChanged);
}

int CTabCtrl::InsertItem(int index, const QString& label) {
    m_bSettingSelection = true;
    const int inserted = m_wndTabBar->insertTab(index, label);
    m_bSettingSelection = false;
    PlaceTabBar();
    return inserted;
}

void CTabCtrl::DeleteAllItems() {
    m_bSettingSelection = true;
    while (m_wndTabBar->count() > 0) {
        m_wndTabBar->removeTab(m_wndTabBar->count() - 1);
    }
    m_bSettingSelection = false;
}

int CTabCtrl::GetItemCount() const {
    return m_wndTabBar->count();
}

int CTabCtrl::GetCurSel() const {
    return m_wndTabBar->currentIndex();
}

void CTabCtrl::SetCurSel(int index) {
    m_bSettingSelection = true;
    m_wndTabBar->setCurrentIndex(index);
    m_bSettingSelection = false;
    update();
}

void CTabCtrl::OnCurrentChanged() {
    update();
    if (!m_bSettingSelection) {
        emit SelChange();
    }
}

void CTabCtrl::PlaceTabBar() {
    const QSize hint = m_wndTabBar->sizeHint();
    m_wndTabBar->setGeometry(kTabBarIndent, 0, qMin(hint.width(), width() - 2 * kTabBarIndent),
                             hint.height());
}

void CTabCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceTabBar();
}

void CTabCtrl::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionTabWidgetFrame option;
    option.initFrom(this);
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
    const int top = m_wndTabBar->geometry().bottom() + 1 - overlap;
    option.rect = QRect(0, top, width(), height() - top);
    option.shape = QTabBar::RoundedNorth;
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    option.tabBarSize = m_wndTabBar->size();
    option.tabBarRect = m_wndTabBar->geometry();
    const int current = m_wndTabBar->currentIndex();
    if (current >= 0) {
        option.selectedTabRect = m_wndTabBar->tabRect(current).translated(m_wndTabBar->pos());
    }
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, option);
}

DialogGroupBox::DialogGroupBox(const QString& title) : QGroupBox(title) {}

// One average character in from the left edge, as high as a line of the font.
QRect DialogGroupBox::TitleRect() const {
    if (title().isEmpty()) {
        return {};
    }
    const QFontMetrics metrics = fontMetrics();
    const int textWidth = metrics.size(Qt::TextShowMnemonic, title()).width();
    return QRect(metrics.averageCharWidth(), 0, textWidth + 2 * kGroupTitleGap, metrics.height());
}

QRect DialogGroupBox::FrameRect() const {
    return rect().adjusted(0, fontMetrics().height() / 2, 0, 0);
}

// An etched frame, as dialogs draw group boxes, whatever the style draws for a QGroupBox (which
// puts its title above the frame).
void DialogGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect titleRect = TitleRect();
    if (!titleRect.isEmpty()) {
        painter.setClipRegion(QRegion(rect()).subtracted(QRegion(titleRect)));
    }
    qDrawShadeRect(&painter, FrameRect(), palette(), true, 1, 0);
    painter.setClipping(false);
    QStyleOption option;
    option.initFrom(this);
    const int mnemonic = style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this)
                             ? Qt::TextShowMnemonic
                             : Qt::TextHideMnemonic;
    style()->drawItemText(&painter, titleRect, Qt::AlignCenter | mnemonic, palette(), isEnabled(),
                          title(), QPalette::WindowText);
}

EditInputValidator::EditInputValidator(QLineEdit* edit, bool digitsOnly, bool fitWidth)
    : QValidator(edit), m_edit(edit), m_digitsOnly(digitsOnly), m_fitWidth(fitWidth) {}

QValidator::State EditInputValidator::validate(QString& input, int&) const {
    if (m_digitsOnly) {
        for (const QChar c : input) {
            if (c < u'0' || c > u'9') {
                return Invalid;
            }
        }
    }
    if (m_fitWidth && m_edit->fontMetrics().horizontalAdvance(input) > VisibleTextWidth()) {
        return Invalid;
    }
    return Acceptable;
}

int EditInputValidator::VisibleTextWidth() const {
    QStyleOptionFrame option;
    option.initFrom(m_edit);
    option.rect = m_edit->rect();
    option.lineWidth =
        m_edit->hasFrame()
            ? m_edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, m_edit)
            : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents =
        m_edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, m_edit);
    const QMargins margins = m_edit->textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * kLineEditTextMargin;
}

MnemonicForwarder::MnemonicForwarder(QWidget* watched, QWidget* target)
    : QObject(watched), m_target(target) {
    watched->installEventFilter(this);
}

bool MnemonicForwarder::eventFilter(QObject*, QEvent* event) {
    if (event->type() != QEvent::Shortcut || !m_target) {
        return false;
    }
    m_target->setFocus(Qt::ShortcutFocusReason);
    return true;
}

} // namespace quillon
