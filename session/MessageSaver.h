// What becomes of a retrieved message: the header filters and their actions, and the saving of
// the message as a numbered file.
#pragma once

#include "platform/FileOutput.h"
#include "settings/SettingsRecord.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillon {

struct MessageHandling {
    bool deleteRequested = false; // a DeleteFromMailbox filter matched
    bool saved = true;            // every file the handling had to write was written completely
    std::string failedFolder;     // where a file could not be written (the first such folder)
};

// Saves the message of a RETR reply body (terminating "." line included) and applies the filters.
MessageHandling ProcessRetrievedMessage(SettingsRecord& settings, std::string_view body);

// The message as its sender wrote it: the body without its terminating "." line, and without the
// "." that the server put in front of every line beginning with "." (RFC 1939 byte-stuffing).
std::string MessageFromBody(std::string_view body);

// Tests every filter in table order and runs the action of each that matches; saves into the
// save directory when none matched and saving is on. True when some filter matched.
bool ApplyFilters(SettingsRecord& settings, std::string_view message, MessageHandling& handling);

// The value of the first header line whose name is exactly `fieldName`.
std::optional<std::string_view> FindHeaderValue(std::string_view message,
                                                std::string_view fieldName);

void RunFilterAction(SettingsRecord& settings, const FilterRule& filter, std::string_view message,
                     MessageHandling& handling);

// directory + "QL" + the number (at least six digits) + fileSuffix; uses up the number.
std::string MakeMessageFileName(SettingsRecord& settings, std::string_view directory);

// Writes the message under the next name in `directory` that is not taken (names of existing
// files are passed over, and their numbers used up). The name written, or none on failure.
std::optional<std::string> SaveMessageInto(SettingsRecord& settings, std::string_view directory,
                                           std::string_view message);

// Creates the file (never replacing one) and writes the message; on failure nothing is left.
NewFileResult WriteMessageFile(const std::string& fileName, std::string_view message);

} // namespace quillon
