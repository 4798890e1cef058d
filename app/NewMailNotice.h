// The desktop's notice of the new messages a check saved: what it says.
#pragma once

#include "platform/DesktopNotifier.h"
#include "session/NewMail.h"

#include <optional>
#include <string>

namespace quillon {

// "3 new messages" ("1 new message" for one, as the status line counts), with the profile's name
// in brackets where there is one; the Subjects below, one a line; the program's icon and desktop
// entry, so that the desktop shows and groups it as Quillon's.
DesktopNotice NewMailNotice(const NewMail& mail, const std::optional<std::string>& profile);

} // namespace quillon
