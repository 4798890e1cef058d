// What the command line settles before anything starts: usage and version, refused options, the
// profile, the password file, and user names or passwords that could not be sent.
#pragma once

#include <optional>
#include <string>

namespace quillon {

class QLCommandLineInfo;

// The program ends before it starts, with this status and these texts.
struct EarlyEnd {
    int exitStatus = 0;
    std::string standardOutput;
    std::string standardError;
};

// What the options settle without reading any file: usage and version, refused options and
// profiles, user names or passwords that could not be sent. Empty when the program goes on.
std::optional<EarlyEnd> ScreenOptions(const QLCommandLineInfo& info);

// ScreenOptions, then the password file. Empty when the program goes on to start; then the
// password file, if one was named, has been read into info.passwordFromFile, and a profile named
// is one that Store::ForProfile takes. Touches neither the display nor the store.
std::optional<EarlyEnd> ScreenCommandLine(QLCommandLineInfo& info);

// The usage that --help prints.
std::string UsageText();

} // namespace quillon
