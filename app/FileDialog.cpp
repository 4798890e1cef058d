#include "app/FileDialog.h"

#include <QFileDialog>
#include <QWidget>

#include <utility>

namespace quillon {

namespace {

FileDialogFunction& Replacement() {
    static FileDialogFunction function;
    return function;
}

} // namespace

QString ShowOpenFileDialog(QWidget* owner, const QString& title, const QString& startPath,
                           const QString& filter) {
    const FileDialogRequest request{owner, title, startPath, filter};
    if (Replacement()) {
        return Replacement()(request);
    }
    return QFileDialog::getOpenFileName(owner ? owner->window() : nullptr, title, startPath,
                                        filter);
}

void SetFileDialogFunction(FileDialogFunction function) {
    Replacement() = std::move(function);
}

} // namespace quillon
