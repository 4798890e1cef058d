#include "app/CEditView.h"

namespace quillon {

CEditView::CEditView(QLDoc& doc, QWidget* parent) : QPlainTextEdit(parent), m_doc(doc) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void CEditView::focusInEvent(QFocusEvent* event) {
    emit activated(this);
    QPlainTextEdit::focusInEvent(event);
}

void CEditView::mousePressEvent(QMouseEvent* event) {
    emit activated(this);
    QPlainTextEdit::mousePressEvent(event);
}

} // namespace quillon
