#include "tests/app/ModalWatchdog.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quillon::test {

namespace {

std::vector<const QMetaObject*>& ExpectedClasses() {
    static std::vector<const QMetaObject*> classes;
    return classes;
}

bool IsExpected(const QWidget& window) {
    const std::vector<const QMetaObject*>& expected = ExpectedClasses();
    return std::any_of(expected.begin(), expected.end(), [&](const QMetaObject* dialogClass) {
        return window.metaObject()->inherits(dialogClass);
    });
}

// Ends the window's modal loop once that loop runs, as Escape would for a dialog.
void CloseWhenItsLoopRuns(QWidget* window) {
    QMetaObject::invokeMethod(
        window,
        [window] {
            if (auto* dialog = qobject_cast<QDialog*>(window)) {
                dialog->done(QDialog::Rejected);
            } else {
                window->close();
            }
        },
        Qt::QueuedConnection);
}

} // namespace

ModalWatchdog::ModalWatchdog() {
    QApplication::instance()->installEventFilter(this);
}

ModalWatchdog::~ModalWatchdog() {
    QApplication::instance()->removeEventFilter(this);
}

bool ModalWatchdog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        if (window->isWindow() && window->isModal() && !IsExpected(*window)) {
            ADD_FAILURE() << "unexpected modal window " << DescribeModal(*window)
                          << " opened; it was closed";
            CloseWhenItsLoopRuns(window);
        }
    }
    return false;
}

ExpectModal::ExpectModal(const QMetaObject& dialogClass) : m_dialogClass(&dialogClass) {
    ExpectedClasses().push_back(m_dialogClass);
}

ExpectModal::~ExpectModal() {
    std::vector<const QMetaObject*>& expected = ExpectedClasses();
    expected.erase(std::find(expected.begin(), expected.end(), m_dialogClass));
}

std::string DescribeModal(const QWidget& window) {
    std::string description = window.metaObject()->className();
    description += " \"" + window.windowTitle().toStdString() + "\"";
    if (const auto* box = qobject_cast<const QMessageBox*>(&window)) {
        description += ": " + box->text().toStdString();
    }
    return description;
}

} // namespace quillon::test
