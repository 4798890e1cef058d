// Whether a run needs a window, decided from the command line and the environment before any of
// Qt is loaded. A run that needs none is made on Qt Core alone (WindowlessRun); any other is the
// window program's.
#pragma once

namespace quillon {

class QLCommandLineInfo;

// Only a --check-now run that is hidden, or that has no display to show a window on (no display
// named and no Qt platform, or one of Qt's headless platforms named), goes without a window: it
// opens nothing. Any other run, hidden ones included, shows the splash and may open the Tip of the
// Day.
bool NeedsWindow(bool checkNow, bool hidden, const char* display, const char* waylandDisplay,
                 const char* qtPlatform);

// The same for this command line, in this process's environment. A --authorize run writes its
// address and code to standard error and never needs a window.
bool NeedsWindow(const QLCommandLineInfo& info);

} // namespace quillon
