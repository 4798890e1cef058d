// The upper view: read-only and empty; owns the program's one timer, which drives the
// document's schedule and time-outs once a second.
#pragma once

#include "app/CEditView.h"

namespace quillon {

class QLView final : public CEditView {
    Q_OBJECT
public:
    QLView(QLDoc& doc, QWidget* parent);

    // Starts the one-second timer.
    void OnInitialUpdate();
    // Lets the document run its schedule and time-outs; the id is not looked at.
    void OnTimer(int timerId);
    // Stops the timer when the program closes, so no check starts after the close-down.
    void StopTimer();
    bool timerRunning() const { return m_nTimer != 0; }

signals:
    // After each tick, so the frame can refresh the commands' enabled states.
    void ticked();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int m_nTimer = 0;
};

} // namespace quillon
