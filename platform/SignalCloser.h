// Turns SIGTERM, SIGINT and SIGHUP into a close request on the event loop. The handler only
// writes a byte to a pipe; the loop reads it and emits closeRequested(). SIGHUP stays ignored when
// it is ignored as the instance is made (under nohup). One instance at a time; the previous
// handlers come back when it is destroyed.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace quillon {

class SignalCloser final : public QObject {
    Q_OBJECT
public:
    SignalCloser();
    ~SignalCloser() override;
    SignalCloser(const SignalCloser&) = delete;
    SignalCloser& operator=(const SignalCloser&) = delete;

    // False when the pipe or a handler could not be set up.
    bool isActive() const { return m_active; }

signals:
    void closeRequested();

private:
    void OnSignalArrived();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
    bool m_active = false;
};

} // namespace quillon
