#include "app/DisplayPlatform.h"

#include "resources/Ids.h"
#include "resources/Version.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>

namespace quillon {

namespace {

bool IsNamed(const char* value) {
    return value != nullptr && *value != '\0';
}

// What the X plugin says when it cannot connect, and the loader's note that it gave up on it.
constexpr const char* kQuietXStart = "qt.qpa.xcb=false\nqt.qpa.plugin=false";

constexpr const char* kSizeHintsNote = "This plugin does not support propagateSizeHints()";

QtMessageHandler g_nextHandler = nullptr;

void DropSizeHintsNote(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text == QLatin1String(kSizeHintsNote)) {
        return;
    }
    if (g_nextHandler != nullptr) {
        g_nextHandler(type, context, text);
    }
}

} // namespace

bool NeedsOffscreenPlatform(const char* display, const char* waylandDisplay,
                            const char* qtPlatform) {
    return !IsNamed(display) && !IsNamed(waylandDisplay) && !IsNamed(qtPlatform);
}

bool NeedsOffscreenFallback(const char* display, const char* waylandDisplay,
                            const char* qtPlatform) {
    return IsNamed(display) && !IsNamed(waylandDisplay) && !IsNamed(qtPlatform);
}

PlatformChoice SelectPlatformForDisplay() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (NeedsOffscreenPlatform(display, wayland, platform)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return PlatformChoice::Offscreen;
    }
    if (NeedsOffscreenFallback(display, wayland, platform)) {
        // Qt tries the platforms of the list in turn.
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
        QLoggingCategory::setFilterRules(QString::fromLatin1(kQuietXStart));
        return PlatformChoice::XWithFallback;
    }
    return PlatformChoice::Qt;
}

void ReportPlatformChoice(PlatformChoice choice) {
    if (choice != PlatformChoice::XWithFallback) {
        return;
    }
    QLoggingCategory::setFilterRules(QString());
    // Programs started for saved messages find the display variables as the user set them.
    qunsetenv("QT_QPA_PLATFORM");
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "%s: cannot open the display %s; running without a window\n",
                     kProgramName, std::getenv("DISPLAY"));
    }
}

bool IsHeadlessPlatform() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void QuietHeadlessPlatform() {
    if (IsHeadlessPlatform() && g_nextHandler == nullptr) {
        g_nextHandler = qInstallMessageHandler(DropSizeHintsNote);
    }
}

bool RunsWithoutWindow(bool hidden) {
    return hidden || IsHeadlessPlatform();
}

int WriteMessageToStandardError(const MessageBoxRequest& request) {
    std::fprintf(stderr, "%s: %s\n", request.title.toLocal8Bit().constData(),
                 request.text.toLocal8Bit().constData());
    return IDOK;
}

} // namespace quillon
