// The dialog that chooses a file to open goes through one replaceable function, as message boxes
// do, so tests answer it instead of opening a real one.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace quillon {

struct FileDialogRequest {
    QWidget* owner;
    QString title;
    QString startPath; // the file or folder the dialog opens at
    QString filter;    // "Certificates (*.pem *.crt);;All files (*)"
};

using FileDialogFunction = std::function<QString(const FileDialogRequest&)>;

// Lets the user choose an existing file (or hands the request to the replacement); the chosen
// file's path, empty when the dialog was cancelled.
QString ShowOpenFileDialog(QWidget* owner, const QString& title, const QString& startPath,
                           const QString& filter);

// Replaces the function that shows the dialog; an empty function restores the real one.
void SetFileDialogFunction(FileDialogFunction function);

} // namespace quillon
