#include "app/MessagePane.h"

#include <QPainter>
#include <QStyle>

namespace quillon {

MessagePane::MessagePane(const QString& text) : QLabel(text) {
    setTextFormat(Qt::PlainText);
    // The text's width never asks the bar, and so the window, for more room.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void MessagePane::SetMessage(const QString& text) {
    setText(text);
    UpdateToolTip();
}

// Where QLabel puts a left-aligned text: inside the margin, indented by half an "x" in a frame.
QRect MessagePane::TextArea() const {
    const int inset = indent() >= 0      ? indent()
                      : frameWidth() > 0 ? fontMetrics().horizontalAdvance(u'x') / 2
                                         : 0;
    return contentsRect().adjusted(margin() + inset, margin(), -margin(), -margin());
}

void MessagePane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = TextArea();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                          shown, foregroundRole());
}

void MessagePane::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    UpdateToolTip();
}

void MessagePane::UpdateToolTip() {
    const bool cut = fontMetrics().horizontalAdvance(text()) > TextArea().width();
    setToolTip(cut ? text() : QString());
}

} // namespace quillon
