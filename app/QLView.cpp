#include "app/QLView.h"

#include "session/QLDoc.h"

#include <QTimerEvent>

namespace quillon {

namespace {
constexpr int kTickMilliseconds = 1000;
}

QLView::QLView(QLDoc& doc, QWidget* parent) : CEditView(doc, parent) {
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void QLView::OnInitialUpdate() {
    if (m_nTimer == 0) {
        m_nTimer = startTimer(kTickMilliseconds);
    }
}

void QLView::OnTimer(int) {
    GetDocument().Tick();
    emit ticked();
}

void QLView::StopTimer() {
    if (m_nTimer != 0) {
        killTimer(m_nTimer);
        m_nTimer = 0;
    }
}

void QLView::timerEvent(QTimerEvent* event) {
    if (m_nTimer != 0 && event->timerId() == m_nTimer) {
        OnTimer(event->timerId());
        return;
    }
    CEditView::timerEvent(event);
}

} // namespace quillon
