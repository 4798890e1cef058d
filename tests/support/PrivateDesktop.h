// A desktop of the test program's own: a private X server (Xvfb, 1024x768, no TCP) with a real
// window manager (icewm) on it, both child processes ended by their PIDs. What the window manager
// made of the windows is read from the X server through XCB.
#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <QRect>

#include <cstdint>
#include <optional>
#include <string>

namespace quillon::test {

class PrivateDesktop {
public:
    PrivateDesktop() = default;
    // Ends the window manager, then the X server.
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    // Starts the X server and the window manager, and waits until the window manager manages
    // the screen. Empty on success, else what went wrong.
    std::string Start();
    // ":N", for DISPLAY.
    const std::string& display() const { return m_display; }

private:
    std::string StartServer();
    std::string StartWindowManager();

    TempDir m_home; // the window manager's home: nothing of the user's is read or written
    std::string m_display;
    ChildProcess m_windowManager; // ended before the server
    ChildProcess m_server;
};

// Read on the display that DISPLAY names. The frame the window manager put around the top-level
// window `window` (its outermost ancestor below the root), in screen coordinates; none while the
// window has no frame of the window manager's yet.
std::optional<QRect> WindowFrameOf(uint32_t window);
// The window itself in screen coordinates: the client area inside the frame.
std::optional<QRect> WindowClientOf(uint32_t window);
// The area the window manager leaves to windows (_NET_WORKAREA of the first desktop); none while
// it has announced none.
std::optional<QRect> WorkArea();

} // namespace quillon::test
