#include "session/UidlStore.h"

#include "platform/RegistryStore.h"
#include "settings/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>

namespace quillon {

namespace {

// Every byte above the space is part of an id, those from 0x80 up included: cutting an id there
// could make two distinct ids look alike, and a message would be skipped as known.
bool IsIdByte(char c) {
    return static_cast<unsigned char>(c) >= 0x21;
}

// Appends the entry's line unless its id is left out.
void AppendListed(std::string& listing, const UidlEntry& entry,
                  const std::unordered_set<std::string>& leftOut) {
    if (!leftOut.empty() && leftOut.contains(std::string(entry.id))) {
        return;
    }
    char digits[16];
    const std::to_chars_result written =
        std::to_chars(digits, digits + sizeof digits, entry.number);
    listing.append(digits, written.ptr).append(1, ' ').append(entry.id).append("\r\n");
}

} // namespace

char UidlCursor::At(std::size_t position) const {
    return position < m_text.size() ? m_text[position] : '\0';
}

UidlEntry UidlCursor::FirstEntry() {
    m_position = 0;
    return NextEntry();
}

// An entry is read the way the listing was always read: the number at the read position, then
// everything up to the next space is passed over (the number, and from the second entry on the
// CR LF before it), then the spaces, then the id. A byte below 0x21 ends the id, so a line with a
// space after its id, a NUL, or the final "." line, ends the list with an empty id.
UidlEntry UidlCursor::NextEntry() {
    UidlEntry entry;
    entry.number =
        ReadDecimalNumber(std::string_view(m_text).substr(std::min(m_position, m_text.size())));
    while (At(m_position) != '\0' && At(m_position) != ' ') {
        ++m_position;
    }
    while (At(m_position) == ' ') {
        ++m_position;
    }
    const std::size_t idStart = m_position;
    while (IsIdByte(At(m_position))) {
        ++m_position;
    }
    entry.id = std::string_view(m_text).substr(idStart, m_position - idStart);
    return entry;
}

// At most half the slots are taken, so a probe ends soon at an empty one. The listing is read
// twice, to count and to insert, so that nothing but the table is held.
UidlIndex::UidlIndex(const std::string& listing) : m_text(listing) {
    UidlCursor cursor(listing);
    std::size_t count = 0;
    for (UidlEntry entry = cursor.FirstEntry(); !entry.id.empty(); entry = cursor.NextEntry()) {
        ++count;
    }
    std::size_t size = 16;
    while (size < 2 * count) {
        size *= 2;
    }
    m_slots.assign(size, 0);
    m_mask = size - 1;
    for (UidlEntry entry = cursor.FirstEntry(); !entry.id.empty(); entry = cursor.NextEntry()) {
        const auto start = static_cast<std::size_t>(entry.id.data() - listing.data());
        if (start >= kMaxSlotStart) {
            m_scanned = true;
            break;
        }
        Insert(start, entry.id.size());
    }
}

// An id runs from its start over the bytes a cursor takes as part of one.
std::string_view UidlIndex::IdAt(std::size_t start) const {
    std::size_t end = start;
    while (end < m_text.size() && IsIdByte(m_text[end])) {
        ++end;
    }
    return std::string_view(m_text).substr(start, end - start);
}

void UidlIndex::Insert(std::size_t start, std::size_t length) {
    const std::string_view id = std::string_view(m_text).substr(start, length);
    for (std::size_t slot = std::hash<std::string_view>{}(id)&m_mask;; slot = (slot + 1) & m_mask) {
        if (m_slots[slot] == 0) {
            m_slots[slot] = static_cast<uint32_t>(start + 1);
            return;
        }
        if (IdAt(m_slots[slot] - 1) == id) {
            return; // listed twice: one slot answers for both
        }
    }
}

bool UidlIndex::Contains(std::string_view id) const {
    for (std::size_t slot = std::hash<std::string_view>{}(id)&m_mask;; slot = (slot + 1) & m_mask) {
        if (m_slots[slot] == 0) {
            return m_scanned && ScanContains(id);
        }
        if (IdAt(m_slots[slot] - 1) == id) {
            return true;
        }
    }
}

bool UidlIndex::ScanContains(std::string_view id) const {
    UidlCursor cursor(m_text);
    for (UidlEntry entry = cursor.FirstEntry(); !entry.id.empty(); entry = cursor.NextEntry()) {
        if (entry.id == id) {
            return true;
        }
    }
    return false;
}

bool ListingIs(const std::string& text, std::size_t count,
               const std::unordered_set<std::string>& leftOut, std::string_view listing) {
    std::string line;
    UidlCursor cursor(text);
    UidlEntry entry = cursor.FirstEntry();
    for (std::size_t i = 0; i < count && !entry.id.empty(); ++i, entry = cursor.NextEntry()) {
        line.clear();
        AppendListed(line, entry, leftOut);
        if (!listing.starts_with(line)) {
            return false;
        }
        listing.remove_prefix(line.size());
    }
    return listing == ".\r\n";
}

std::string ListingOf(const std::vector<UidlEntry>& entries,
                      const std::unordered_set<std::string>& leftOut) {
    std::string listing;
    for (const UidlEntry& entry : entries) {
        AppendListed(listing, entry, leftOut);
    }
    listing.append(".\r\n");
    return listing; // moved: returning what append returns would copy it
}

// The text's own size is reserved: a listing made of it is at most as long, unless the server
// wrote its numbers with leading zeros or its lines with single line feeds.
std::string ListingOf(const std::string& text, std::size_t count,
                      const std::unordered_set<std::string>& leftOut) {
    std::string listing;
    listing.reserve(text.size());
    UidlCursor cursor(text);
    UidlEntry entry = cursor.FirstEntry();
    for (std::size_t i = 0; i < count && !entry.id.empty(); ++i, entry = cursor.NextEntry()) {
        AppendListed(listing, entry, leftOut);
    }
    listing.append(".\r\n");
    return listing; // moved: returning what append returns would copy it
}

StoreRead LoadUidlStore(const Store& store, std::string& storedList) {
    std::string stored;
    StoreRead read = ReadProgramValue(store, kUidlValueName, stored);
    if (read.outcome != StoreReadOutcome::Unusable) {
        storedList = std::move(stored);
    }
    return read;
}

bool SaveUidlStore(const Store& store, std::string_view storedList) {
    RegistryKey key = OpenProgramKey(store);
    return key.SetValue(kUidlValueName, kRegBinary, storedList);
}

} // namespace quillon
