#include "app/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>

namespace quillon {

namespace {

// Button ids returned by a message box.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdAbort = 3;
constexpr int kIdRetry = 4;
constexpr int kIdIgnore = 5;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

constexpr unsigned kTypeMask = 0x0F;
constexpr unsigned kIconMask = 0xF0;

MessageBoxFunction& Replacement() {
    static MessageBoxFunction function;
    return function;
}

QMessageBox::Icon IconOf(unsigned type) {
    switch (type & kIconMask) {
    case 0x10:
        return QMessageBox::Critical;
    case 0x20:
        return QMessageBox::Question;
    case 0x30:
        return QMessageBox::Warning;
    case 0x40:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons ButtonsOf(unsigned type) {
    switch (type & kTypeMask) {
    case 1:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case 2:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case 3:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case 4:
        return QMessageBox::Yes | QMessageBox::No;
    case 5:
        return QMessageBox::Retry | QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

int IdOf(int button) {
    switch (button) {
    case QMessageBox::Cancel:
        return kIdCancel;
    case QMessageBox::Abort:
        return kIdAbort;
    case QMessageBox::Retry:
        return kIdRetry;
    case QMessageBox::Ignore:
        return kIdIgnore;
    case QMessageBox::Yes:
        return kIdYes;
    case QMessageBox::No:
        return kIdNo;
    default:
        return kIdOk;
    }
}

// A box closed without a button (Escape, the close box, the end of the program) gives the id of
// its cancelling button, or OK when it has a single button.
int DismissedId(unsigned type) {
    switch (type & kTypeMask) {
    case 1:
    case 3:
    case 5:
        return kIdCancel;
    case 2:
        return kIdAbort;
    case 4:
        return kIdNo;
    default:
        return kIdOk;
    }
}

int ShowRealMessageBox(const MessageBoxRequest& request) {
    QWidget* owner = request.owner ? request.owner->window() : QApplication::activeWindow();
    QMessageBox box(IconOf(request.type), request.title, request.text, ButtonsOf(request.type),
                    owner);
    box.setTextFormat(Qt::PlainText);
    const int button = box.exec();
    const bool pressed = box.clickedButton() != nullptr &&
                         box.standardButton(box.clickedButton()) != QMessageBox::NoButton;
    return pressed ? IdOf(button) : DismissedId(request.type);
}

} // namespace

int ShowMessageBox(QWidget* owner, const QString& text, const QString& title, unsigned type) {
    const MessageBoxRequest request{owner, text, title, type};
    if (Replacement()) {
        return Replacement()(request);
    }
    return ShowRealMessageBox(request);
}

void SetMessageBoxFunction(MessageBoxFunction function) {
    Replacement() = std::move(function);
}

} // namespace quillon
