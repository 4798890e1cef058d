// Unattended runs: without an X11 or Wayland display the program runs on Qt's offscreen
// platform, where nobody can answer a message box.
#pragma once

#include "app/MessageBox.h"

namespace quillon {

// True when neither a display nor a Qt platform is named (empty counts as not named).
bool NeedsOffscreenPlatform(const char* display, const char* waylandDisplay,
                            const char* qtPlatform);

// Before the QApplication exists: selects the offscreen platform when there is no display.
void SelectPlatformForDisplay();

// After the QApplication exists: whether the platform has no screen a user can see.
bool IsHeadlessPlatform();

// The message-box function of a headless run: the text on standard error, answered with OK.
int WriteMessageToStandardError(const MessageBoxRequest& request);

} // namespace quillon
