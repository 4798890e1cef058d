#include "session/MessageSaver.h"

#include "platform/ProgramStart.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace quillon {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kFinalLine = ".\r\n";

// A name and value from a header line: the name up to the first ":", untrimmed; the value after
// it without the blanks that directly follow the ":".
void SplitHeaderLine(std::string_view line, std::string_view& name, std::string_view& value) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return; // a continuation line keeps the name and value of the line before
    }
    name = line.substr(0, colon);
    value = line.substr(colon + 1);
    const std::size_t first = value.find_first_not_of(" \t");
    value.remove_prefix(first == std::string_view::npos ? value.size() : first);
}

// A file the handling had to write could not be written in `directory`.
void MarkUnsaved(MessageHandling& handling, std::string_view directory) {
    if (handling.saved) {
        handling.failedFolder.assign(directory);
    }
    handling.saved = false;
}

bool FilterMatches(const FilterRule& filter, std::string_view message) {
    const std::optional<std::string_view> value =
        FindHeaderValue(message, GetText(filter.fieldName));
    // An empty contents occurs in every value that is not empty.
    return value && !value->empty() &&
           value->find(GetText(filter.contents)) != std::string_view::npos;
}

void ExecuteProgram(SettingsRecord& settings, const FilterRule& filter, std::string_view message,
                    MessageHandling& handling) {
    const std::optional<std::string> file =
        SaveMessageInto(settings, GetText(settings.saveDirectory), message);
    if (!file) {
        MarkUnsaved(handling, GetText(settings.saveDirectory));
        return; // the program only ever sees a file that was written
    }
    std::optional<std::vector<std::string>> words = SplitCommandWords(GetText(filter.target));
    if (words && !words->empty()) {
        words->push_back(*file);
        StartProgram(*words);
    }
}

} // namespace

MessageHandling ProcessRetrievedMessage(SettingsRecord& settings, std::string_view body) {
    MessageHandling handling;
    ApplyFilters(settings, MessageFromBody(body), handling);
    return handling;
}

std::string MessageFromBody(std::string_view body) {
    if (body.ends_with(kFinalLine)) {
        body.remove_suffix(kFinalLine.size());
    }
    std::string message;
    message.reserve(body.size());
    std::size_t position = 0;
    while (position < body.size()) {
        if (body[position] == '.') {
            ++position;
        }
        const std::size_t lineEnd = body.find(kLineEnd, position);
        const std::size_t next =
            lineEnd == std::string_view::npos ? body.size() : lineEnd + kLineEnd.size();
        message.append(body.substr(position, next - position));
        position = next;
    }
    return message;
}

bool ApplyFilters(SettingsRecord& settings, std::string_view message, MessageHandling& handling) {
    bool matched = false;
    const int count = FiltersInUse(settings);
    for (int i = 0; i < count; ++i) {
        if (FilterMatches(settings.filters[i], message)) {
            RunFilterAction(settings, settings.filters[i], message, handling);
            matched = true;
        }
    }
    if (!matched && settings.saveIntoDirectory != 0 &&
        !SaveMessageInto(settings, GetText(settings.saveDirectory), message)) {
        MarkUnsaved(handling, GetText(settings.saveDirectory));
    }
    return matched;
}

std::optional<std::string_view> FindHeaderValue(std::string_view message,
                                                std::string_view fieldName) {
    std::string_view name;
    std::string_view value;
    std::size_t position = 0;
    for (;;) {
        const std::size_t lineEnd = message.find(kLineEnd, position);
        if (lineEnd == std::string_view::npos || lineEnd == position) {
            return std::nullopt; // the end of the text, or the empty line after the header
        }
        SplitHeaderLine(message.substr(position, lineEnd - position), name, value);
        position = lineEnd + kLineEnd.size();
        if (name == fieldName) {
            return value;
        }
    }
}

void RunFilterAction(SettingsRecord& settings, const FilterRule& filter, std::string_view message,
                     MessageHandling& handling) {
    switch (static_cast<FilterAction>(filter.action)) {
    case FilterAction::CopyToDirectory:
        if (!SaveMessageInto(settings, GetText(filter.target), message)) {
            MarkUnsaved(handling, GetText(filter.target));
        }
        return;
    case FilterAction::DeleteFromMailbox:
        handling.deleteRequested = true;
        return;
    case FilterAction::ExecuteProgram:
        ExecuteProgram(settings, filter, message, handling);
        return;
    case FilterAction::Ignore:
        return;
    }
}

std::string MakeMessageFileName(SettingsRecord& settings, std::string_view directory) {
    const uint32_t number = settings.nextFileNumber;
    settings.nextFileNumber = number + 1; // wraps after 4,294,967,295 to 0
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06lu", static_cast<unsigned long>(number));
    std::string name(directory);
    name.append("QL").append(digits).append(GetText(settings.fileSuffix));
    return name;
}

std::optional<std::string> SaveMessageInto(SettingsRecord& settings, std::string_view directory,
                                           std::string_view message) {
    // Every number is tried at most once, so even a folder full of taken names ends the search.
    for (uint64_t tried = 0; tried <= UINT32_MAX; ++tried) {
        std::string name = MakeMessageFileName(settings, directory);
        switch (WriteMessageFile(name, message)) {
        case NewFileResult::Written:
            return name;
        case NewFileResult::NameTaken:
            continue;
        case NewFileResult::Failed:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

NewFileResult WriteMessageFile(const std::string& fileName, std::string_view message) {
    return WriteNewFile(fileName, message);
}

} // namespace quillon
