// Unattended runs: without an X11 or Wayland display the program runs on Qt's offscreen
// platform, where nobody can answer a message box. An X display that cannot be reached falls
// back to the same platform instead of ending the program.
#pragma once

#include "app/MessageBox.h"

namespace quillon {

// True when neither a display nor a Qt platform is named (empty counts as not named).
bool NeedsOffscreenPlatform(const char* display, const char* waylandDisplay,
                            const char* qtPlatform);

// True when an X display alone is named: X is tried first and offscreen is its fallback. (With a
// Wayland display Qt's own choice stands.)
bool NeedsOffscreenFallback(const char* display, const char* waylandDisplay,
                            const char* qtPlatform);

enum class PlatformChoice { Qt, Offscreen, XWithFallback };

// Before the QApplication exists: selects the platform from the display variables. For
// XWithFallback the X plugin's own start-up messages are held back.
PlatformChoice SelectPlatformForDisplay();

// After the QApplication exists: lets those messages through again and says in one line on
// standard error when the X display could not be reached.
void ReportPlatformChoice(PlatformChoice choice);

// After the QApplication exists: whether the platform has no screen a user can see.
bool IsHeadlessPlatform();
// On a headless platform: holds back the note that the platform ignores a window's size limits,
// which it writes whenever a window with a minimum or fixed size is shown. Other messages pass.
void QuietHeadlessPlatform();
// Whether nobody sees the main window: it is kept hidden, or the platform is headless.
bool RunsWithoutWindow(bool hidden);

// The message-box function of a headless run: the text on standard error, answered with OK.
int WriteMessageToStandardError(const MessageBoxRequest& request);

} // namespace quillon
