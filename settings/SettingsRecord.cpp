/*
 * Fixes the settings record's byte layout at compile time, fills in its defaults, and bounds what
 * is written to its text areas and read from its filter list. The constructor zeroes the whole
 * record, then sets the defaults, its texts passing through SetText to CopyText, which asks
 * Utf8CutLength where to cut. The layout is pinned because storage copies the record as raw bytes:
 * a moved member would misread values already saved.
 */
#include "settings/SettingsRecord.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace quillon {

static_assert(sizeof(FilterRule) == 128);
static_assert(offsetof(FilterRule, fieldName) == 0);
// No gaps arise here: 17 + 35 bytes of text end at 52, already a multiple of 4 for `action`.
static_assert(offsetof(FilterRule, contents) == 17);
static_assert(offsetof(FilterRule, action) == 52);
static_assert(offsetof(FilterRule, target) == 56);
static_assert(offsetof(FilterRule, spare) == 124);

static_assert(std::is_standard_layout_v<SettingsRecord>);
static_assert(std::is_trivially_copyable_v<SettingsRecord>);
static_assert(sizeof(SettingsRecord) == 8728);
static_assert(offsetof(SettingsRecord, spare0) == 0);
static_assert(offsetof(SettingsRecord, recordVersion) == 4);
static_assert(offsetof(SettingsRecord, port) == 8);
static_assert(offsetof(SettingsRecord, checkFrequency) == 12);
static_assert(offsetof(SettingsRecord, removeAfterRetrieval) == 16);
static_assert(offsetof(SettingsRecord, spare1) == 20);
static_assert(offsetof(SettingsRecord, filterCount) == 24);
static_assert(offsetof(SettingsRecord, nextFileNumber) == 28);
static_assert(offsetof(SettingsRecord, lastCheckTime) == 32);
static_assert(offsetof(SettingsRecord, host) == 36);
static_assert(offsetof(SettingsRecord, userName) == 97);
static_assert(offsetof(SettingsRecord, password) == 158);
static_assert(offsetof(SettingsRecord, saveDirectory) == 199);
static_assert(offsetof(SettingsRecord, fileSuffix) == 460);
static_assert(offsetof(SettingsRecord, padding) == 501);
// 64 rules of 128 bytes fill 8192 bytes, so the next member starts at 504 + 8192 = 8696.
static_assert(offsetof(SettingsRecord, filters) == 504);
static_assert(offsetof(SettingsRecord, responseTimeout) == 8696);
static_assert(offsetof(SettingsRecord, connectionTimeout) == 8700);
static_assert(offsetof(SettingsRecord, autoCheckEnabled) == 8704);
static_assert(offsetof(SettingsRecord, saveIntoDirectory) == 8708);
static_assert(offsetof(SettingsRecord, spareTail) == 8712);

SettingsRecord::SettingsRecord() {
    // Must come first, as it would wipe the defaults; it also zeroes the spare and padding bytes,
    // which are saved too.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    checkFrequency = 30;
    responseTimeout = 30;
    recordVersion = 0x0001000A;
    port = 110;
    nextFileNumber = 1;
    spare1 = 1;
    connectionTimeout = 45;
    SetText(fileSuffix, ".txt");
    SetText(host, "localhost");
    const char currentDirectory[] = {'.', kDirectorySeparator, '\0'};
    SetText(saveDirectory, currentDirectory);
    autoCheckEnabled = 1;
    saveIntoDirectory = 1;
}

std::size_t Utf8CutLength(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text.size();
    }
    // `text[cut]` is the first byte dropped. For C3 A9 with limit 1 it is A9, a continuation byte,
    // so the cut moves to 0.
    std::size_t cut = limit;
    // Step back over continuation bytes (10xxxxxx) so the cut falls before a lead byte.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return cut;
}

void CopyText(char* area, std::size_t areaSize, std::string_view text, std::size_t limit) {
    if (areaSize == 0) {
        return;
    }
    const std::size_t length = Utf8CutLength(text, std::min(limit, areaSize - 1));
    std::memcpy(area, text.data(), length);
    std::memset(area + length, 0, areaSize - length);
}

int FiltersInUse(const SettingsRecord& record) {
    // A stored -5 gives 0 and 1000 gives 64, so loops stay inside `filters`.
    return std::clamp(record.filterCount, 0, kMaxFilters);
}

} // namespace quillon
