// The string table: texts by string id. A command's string holds its status-bar help, "\n",
// then its tool tip.
#pragma once

#include <string_view>

namespace quillon {

// The text of a string id; empty when the table has none.
std::string_view LoadString(int id);

// The part of a command's string before "\n": the help shown in the status bar.
std::string_view CommandPrompt(int commandId);

// The part of a command's string after "\n": the tool tip.
std::string_view CommandToolTip(int commandId);

} // namespace quillon
