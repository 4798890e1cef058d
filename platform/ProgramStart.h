// Starting a program without a shell, without waiting for it, and reaping it when it ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quillon {

// Splits a command text into words as a POSIX shell does, expanding nothing: blanks (space, tab,
// newline) separate words; inside single quotes every character is literal; inside double quotes
// a backslash keeps only $ ` " \ literal (and drops a following newline), every other character
// is literal; outside quotes a backslash makes the next character literal and a backslash before
// a newline joins the lines. Operators and variables are plain characters. No value for an
// unterminated quote.
std::optional<std::vector<std::string>> SplitCommandWords(std::string_view text);

// Starts words[0] with the words as its arguments: a name without '/' is looked up in PATH as a
// shell would. Does not wait; the program is reaped when it ends, so it never stays a zombie.
// The process id, or none when it could not be started.
std::optional<pid_t> StartProgram(const std::vector<std::string>& words);

} // namespace quillon
