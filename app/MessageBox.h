// Message boxes go through one replaceable function, so tests capture them instead of blocking.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace quillon {

inline constexpr unsigned kMbOk = 0x0;
inline constexpr unsigned kMbIconHand = 0x10;

struct MessageBoxRequest {
    QWidget* owner;
    QString text;
    QString title;
    unsigned type;
};

using MessageBoxFunction = std::function<int(const MessageBoxRequest&)>;

// Shows a modal message box (or hands the request to the replacement); returns the button id.
int ShowMessageBox(QWidget* owner, const QString& text, const QString& title, unsigned type);

// Replaces the function that shows message boxes; an empty function restores the real one.
void SetMessageBoxFunction(MessageBoxFunction function);

} // namespace quillon
