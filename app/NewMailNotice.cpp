#include "app/NewMailNotice.h"

#include "resources/Version.h"

#include <string>

namespace quillon {

DesktopNotice NewMailNotice(const NewMail& mail, const std::optional<std::string>& profile) {
    DesktopNotice notice;
    notice.appName = kApplicationName;
    notice.icon = kApplicationId;
    notice.desktopEntry = kApplicationId;
    notice.summary =
        std::to_string(mail.count) + (mail.count == 1 ? " new message" : " new messages");
    if (profile) {
        notice.summary += " (" + *profile + ")";
    }
    notice.lines = mail.subjects;
    return notice;
}

} // namespace quillon
