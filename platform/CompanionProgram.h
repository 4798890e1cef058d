// The programs installed with this one. A run that shows a window is the window program's: this
// process becomes that program, so that a run without a window never loads Qt Gui or Widgets.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace quillon {

// The first of `paths` (each relative to the folder of the running program's file) that names an
// executable file, as an absolute path; empty when none does or the running program's file
// cannot be told.
std::string FindCompanionProgram(std::initializer_list<std::string_view> paths);

// Runs the program at `path` in place of this process, with `argv` (ending in a null pointer) and
// the same environment. Returns only when that failed, with the errno of the failure.
int ReplaceProcessWith(const std::string& path, char* const argv[]);

} // namespace quillon
