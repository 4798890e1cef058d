// Notices on the desktop through its notification service (org.freedesktop.Notifications on the
// session bus). Every call returns at once: the service's answers arrive through the event loop,
// and when no service answers nothing is shown and nothing waits.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillon {

struct DesktopNotice {
    std::string appName;
    std::string icon;         // an icon theme's name, as the desktop entry names it
    std::string desktopEntry; // the desktop entry's name without ".desktop"
    std::string summary;
    std::vector<std::string> lines; // the body, plain text, one line each
};

class DesktopNotifier {
public:
    // The bus at `busAddress` ("unix:path=..."); empty for the session bus. Nothing connects until
    // the first Show.
    explicit DesktopNotifier(std::string busAddress = {});
    ~DesktopNotifier();
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    // Shows the notice in place of the last one this notifier showed, if that is still up.
    void Show(const DesktopNotice& notice);
    // Runs when the user clicks a notice this notifier showed (its default action).
    void SetOnClicked(std::function<void()> onClicked);

private:
    class Link;
    std::unique_ptr<Link> m_link;
};

} // namespace quillon
