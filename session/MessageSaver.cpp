#include "session/MessageSaver.h"

#include "platform/FileOutput.h"
#include "platform/PosixFile.h"
#include "platform/ProgramStart.h"

#include <cstdint>
#include <cstdio>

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

bool FilterMatches(const FilterRule& filter, std::string_view header) {
    const std::optional<std::string_view> value =
        FindHeaderValue(header, GetText(filter.fieldName));
    // An empty contents occurs in every value that is not empty.
    return value && !value->empty() &&
           value->find(GetText(filter.contents)) != std::string_view::npos;
}

// The file of "Execute Program" goes into the save directory whether saving is on or not. A
// target that cannot be split into words starts nothing; the file is written all the same.
FileTarget ProgramTarget(const SettingsRecord& settings, const FilterRule& filter) {
    FileTarget target{std::string(GetText(settings.saveDirectory)), {}};
    if (std::optional<std::vector<std::string>> words = SplitCommandWords(GetText(filter.target))) {
        target.program = std::move(*words);
    }
    return target;
}

void AddFilterAction(const SettingsRecord& settings, const FilterRule& filter, MessagePlan& plan) {
    switch (static_cast<FilterAction>(filter.action)) {
    case FilterAction::CopyToDirectory:
        plan.files.push_back({std::string(GetText(filter.target)), {}});
        return;
    case FilterAction::DeleteFromMailbox:
        plan.deleteRequested = true;
        return;
    case FilterAction::ExecuteProgram:
        plan.files.push_back(ProgramTarget(settings, filter));
        return;
    case FilterAction::Ignore:
        return;
    }
}

} // namespace

MessagePlan PlanMessage(const SettingsRecord& settings, std::string_view header) {
    MessagePlan plan;
    bool matched = false;
    const int count = FiltersInUse(settings);
    for (int i = 0; i < count; ++i) {
        if (FilterMatches(settings.filters[i], header)) {
            AddFilterAction(settings, settings.filters[i], plan);
            matched = true;
        }
    }
    if (!matched && settings.saveIntoDirectory != 0) {
        plan.files.push_back({std::string(GetText(settings.saveDirectory)), {}});
    }
    return plan;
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

std::string MakeMessageFileName(SettingsRecord& settings, std::string_view directory) {
    const uint32_t number = settings.nextFileNumber;
    settings.nextFileNumber = number + 1; // wraps after 4,294,967,295 to 0
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06lu", static_cast<unsigned long>(number));
    std::string name(directory);
    name.append("QL").append(digits).append(GetText(settings.fileSuffix));
    return name;
}

std::string FolderOfDirectoryText(std::string_view directory) {
    return FolderOfPath(std::string(directory) + "QL");
}

std::optional<std::string> GiveMessageName(SettingsRecord& settings, const std::string& partialPath,
                                           std::string_view directory, bool* partialGone) {
    // Every number is tried at most once, so even a folder full of taken names ends the search.
    for (uint64_t tried = 0; tried <= UINT32_MAX; ++tried) {
        std::string name = MakeMessageFileName(settings, directory);
        const NameResult result = GiveFinalName(partialPath, name);
        if (partialGone != nullptr) {
            *partialGone = result == NameResult::Moved;
        }
        switch (result) {
        case NameResult::Moved:
        case NameResult::Named:
            return name;
        case NameResult::NameTaken:
            continue;
        case NameResult::Failed:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace quillon
