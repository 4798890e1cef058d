// Widget tests never wait on a dialog they did not ask for: a modal dialog or message box that
// opens while no test expects it is closed at once and fails the running test, naming it.
#pragma once

#include <QObject>

#include <string>

class QWidget;

namespace quillon::test {

// While it lives, watches every window the application shows (the widget test main keeps one for
// the whole run): a modal window shown without an ExpectModal for its class fails the running
// test and is closed once its modal loop runs.
class ModalWatchdog : public QObject {
public:
    ModalWatchdog();
    ~ModalWatchdog() override;
    ModalWatchdog(const ModalWatchdog&) = delete;
    ModalWatchdog& operator=(const ModalWatchdog&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override;
};

// While it lives, modal windows of this class (or of a class derived from it) may open.
class ExpectModal {
public:
    explicit ExpectModal(const QMetaObject& dialogClass);
    ~ExpectModal();
    ExpectModal(const ExpectModal&) = delete;
    ExpectModal& operator=(const ExpectModal&) = delete;

private:
    const QMetaObject* m_dialogClass;
};

// How a report names a modal window: its class and title, and a message box's text.
std::string DescribeModal(const QWidget& window);

} // namespace quillon::test
