#include "app/Browser.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace quillon {

namespace {

BrowserFunction& Replacement() {
    static BrowserFunction replacement;
    return replacement;
}

} // namespace

bool OpenInBrowser(const std::string& url) {
    if (Replacement()) {
        return Replacement()(url);
    }
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

void SetBrowserFunction(BrowserFunction function) {
    Replacement() = std::move(function);
}

} // namespace quillon
