// The settings record: one fixed-layout structure persisted byte for byte (little-endian).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillon {

// The platform's directory separator; directory texts written by the settings pages end in it.
inline constexpr char kDirectorySeparator = '/';

enum class FilterAction : int32_t {
    CopyToDirectory = 0,
    DeleteFromMailbox = 1,
    ExecuteProgram = 2,
    Ignore = 3,
};

// The most characters each text keeps. Every writer cuts to these (the settings pages, the
// command line); the record's areas hold one byte more for the terminating zero, and the filter
// areas have a few reserved bytes behind that.
inline constexpr std::size_t kHostLimit = 60;
inline constexpr std::size_t kUserNameLimit = 60;
inline constexpr std::size_t kPasswordLimit = 40;
inline constexpr std::size_t kSaveDirectoryLimit = 260;
inline constexpr std::size_t kFileSuffixLimit = 40;
inline constexpr std::size_t kFieldNameLimit = 15;
inline constexpr std::size_t kContentsLimit = 31;
inline constexpr std::size_t kTargetLimit = 63;

struct FilterRule {
    char fieldName[kFieldNameLimit + 2];
    char contents[kContentsLimit + 4];
    int32_t action;
    char target[kTargetLimit + 5];
    int32_t spare;
};

inline constexpr int kMaxFilters = 64;

struct SettingsRecord {
    SettingsRecord(); // the defaults

    int32_t spare0;
    uint32_t recordVersion;
    int32_t port;
    int32_t checkFrequency;
    int32_t removeAfterRetrieval;
    int32_t spare1;
    int32_t filterCount;
    uint32_t nextFileNumber;
    int32_t lastCheckTime;
    char host[kHostLimit + 1];
    char userName[kUserNameLimit + 1];
    char password[kPasswordLimit + 1];
    char saveDirectory[kSaveDirectoryLimit + 1];
    char fileSuffix[kFileSuffixLimit + 1];
    uint8_t padding[3];
    FilterRule filters[kMaxFilters];
    int32_t responseTimeout;
    int32_t connectionTimeout;
    int32_t autoCheckEnabled;
    int32_t saveIntoDirectory;
    uint8_t spareTail[16];
};

static_assert(std::endian::native == std::endian::little, "the stored layout is little-endian");

// Copies text into a zero-terminated area, keeping at most `limit` bytes (and never more than
// the area can hold with its terminator) without splitting a UTF-8 sequence. The rest of the
// area, its last byte included, is set to zero.
void CopyText(char* area, std::size_t areaSize, std::string_view text, std::size_t limit);

template <std::size_t N> void SetText(char (&area)[N], std::string_view text) {
    CopyText(area, N, text, N - 1);
}

template <std::size_t N> void SetText(char (&area)[N], std::string_view text, std::size_t limit) {
    CopyText(area, N, text, limit);
}

// The text of an area: up to its first zero byte, or the whole area when it lacks one.
template <std::size_t N> std::string_view GetText(const char (&area)[N]) {
    std::size_t length = 0;
    while (length < N && area[length] != '\0') {
        ++length;
    }
    return std::string_view(area, length);
}

// The number of filter entries to read: `filterCount` bounded to 0..64, whatever was stored.
int FiltersInUse(const SettingsRecord& record);

// The cut position for a text of at most `limit` bytes that does not split a UTF-8 sequence.
std::size_t Utf8CutLength(std::string_view text, std::size_t limit);

} // namespace quillon
