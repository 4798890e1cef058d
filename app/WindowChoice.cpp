#include "app/WindowChoice.h"

#include "session/QLCommandLineInfo.h"

#include <cstdlib>
#include <string_view>

namespace quillon {

namespace {

bool IsNamed(const char* value) {
    return value != nullptr && *value != '\0';
}

// Qt's platforms that have no screen anybody sees.
bool IsHeadlessPlatformName(std::string_view name) {
    return name == "offscreen" || name == "minimal";
}

} // namespace

bool NeedsWindow(bool checkNow, bool hidden, const char* display, const char* waylandDisplay,
                 const char* qtPlatform) {
    if (!checkNow || hidden) {
        return !checkNow;
    }
    if (IsNamed(qtPlatform)) {
        return !IsHeadlessPlatformName(qtPlatform);
    }
    return IsNamed(display) || IsNamed(waylandDisplay);
}

bool NeedsWindow(const QLCommandLineInfo& info) {
    if (info.optAuthorize) {
        return false;
    }
    return NeedsWindow(info.optCheckNow, info.optHidden, std::getenv("DISPLAY"),
                       std::getenv("WAYLAND_DISPLAY"), std::getenv("QT_QPA_PLATFORM"));
}

} // namespace quillon
