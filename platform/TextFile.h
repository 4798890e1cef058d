// Reading a short text file, such as a password file, which may also be a pipe (/dev/fd/N).
#pragma once

#include <string>

namespace quillon {

// The file's first line without its line end (LF or CR LF); the whole text when it has no line
// end. Reads at most 64 KiB. False when the file cannot be opened or read, errno saying why.
bool ReadFirstLine(const std::string& path, std::string& line);

} // namespace quillon
