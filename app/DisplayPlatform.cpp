#include "app/DisplayPlatform.h"

#include "resources/Ids.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace quillon {

namespace {
bool IsNamed(const char* value) {
    return value != nullptr && *value != '\0';
}
} // namespace

bool NeedsOffscreenPlatform(const char* display, const char* waylandDisplay,
                            const char* qtPlatform) {
    return !IsNamed(display) && !IsNamed(waylandDisplay) && !IsNamed(qtPlatform);
}

void SelectPlatformForDisplay() {
    if (NeedsOffscreenPlatform(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                               std::getenv("QT_QPA_PLATFORM"))) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

bool IsHeadlessPlatform() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

int WriteMessageToStandardError(const MessageBoxRequest& request) {
    std::fprintf(stderr, "%s: %s\n", request.title.toLocal8Bit().constData(),
                 request.text.toLocal8Bit().constData());
    return IDOK;
}

} // namespace quillon
