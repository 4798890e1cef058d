// What becomes of a retrieved message: the header filters and the files their actions ask for,
// and the numbered names the files get.
#pragma once

#include "settings/SettingsRecord.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// One file a message's handling has to write. Its name is the directory text, "QL", a number and
// the suffix; once it has that name, the program (when there is one) is started on it.
struct FileTarget {
    std::string directory;
    std::vector<std::string> program; // the words of "Execute Program"; empty: none
    bool operator==(const FileTarget&) const = default;
};

// What the filters make of a message's header.
struct MessagePlan {
    std::vector<FileTarget> files; // in the order they are numbered
    bool deleteRequested = false;  // a DeleteFromMailbox filter matched
    bool operator==(const MessagePlan&) const = default;
};

// Tests every filter in table order against the header and collects the actions of each that
// matches: a copy into the filter's target, a deletion, or a file in the save directory with a
// program to start on it. When none matched and saving is on, the file goes into the save
// directory. The header is the start of the message, through its empty line at least where there
// is one; lines after the empty line are never looked at.
MessagePlan PlanMessage(const SettingsRecord& settings, std::string_view header);

// The message as its sender wrote it: the body without its terminating "." line, and without the
// "." that the server put in front of every line beginning with "." (RFC 1939 byte-stuffing).
std::string MessageFromBody(std::string_view body);

// The value of the first header line whose name is exactly `fieldName`.
std::optional<std::string_view> FindHeaderValue(std::string_view message,
                                                std::string_view fieldName);

// directory + "QL" + the number (at least six digits) + fileSuffix; uses up the number.
std::string MakeMessageFileName(SettingsRecord& settings, std::string_view directory);

// The folder that holds the files named from a directory text: the text need not end in "/"
// ("mail" names files mailQL000001.txt in the current folder).
std::string FolderOfDirectoryText(std::string_view directory);

// Gives the complete file at `partialPath` the next name from `directory` that is not taken;
// names of existing entries are passed over and their numbers used up. The name given, or none
// when the file could not be given one. `partialGone`, when given, says whether the partial name
// went with it (a rename), or stays for the caller to remove (a second name).
std::optional<std::string> GiveMessageName(SettingsRecord& settings, const std::string& partialPath,
                                           std::string_view directory, bool* partialGone = nullptr);

} // namespace quillon
