// The UIDL store: the text of the server's UIDL listing from the last successful check, and the
// reading of entries (message number, unique id) from such a listing.
#pragma once

#include "settings/SettingsStorage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quillon {

// The stored ids' value under the program's key.
inline constexpr std::string_view kUidlValueName = "UIDL00";

struct UidlEntry {
    int32_t number = 0;
    std::string_view id; // empty: the end of the list
};

// A read position in a listing text; valid while that text is not changed.
class UidlCursor {
public:
    explicit UidlCursor(const std::string& text) : m_text(text) {}

    // Rewinds to the start of the text and reads one entry.
    UidlEntry FirstEntry();
    // Reads the entry at the read position and moves past it.
    UidlEntry NextEntry();

private:
    char At(std::size_t position) const;

    const std::string& m_text;
    std::size_t m_position = 0;
};

// The ids a listing holds, read as a cursor reads them from its start up to the first empty id:
// built once per check, so each look-up costs the same however long the store is. The ids stay
// in the listing's text; the index holds where each begins, in an open-addressed table of 8 to 16
// bytes per id (a set of strings or views would take five to ten times that).
class UidlIndex {
public:
    // `listing` must outlive the index and stay unchanged.
    explicit UidlIndex(const std::string& listing);
    bool Contains(std::string_view id) const;

private:
    std::string_view IdAt(std::size_t start) const;
    void Insert(std::size_t start, std::size_t length);
    bool ScanContains(std::string_view id) const;

    static constexpr std::size_t kMaxSlotStart = UINT32_MAX - 1;

    const std::string& m_text;
    // The start of an id plus one; 0: an empty slot. A stored value is at most a gigabyte (the
    // store's limit), so four bytes hold any start; ids beyond them are found by a scan.
    std::vector<uint32_t> m_slots;
    std::size_t m_mask = 0; // the table's size less one (a power of two)
    bool m_scanned = false; // ids begin beyond what a slot holds: a miss is looked for by a scan
};

// A listing of the entries, in their order, less those whose ids are in `leftOut`: one line per
// entry (the number in decimal, one space, the id, CR LF), then the final "." line.
std::string ListingOf(const std::vector<UidlEntry>& entries,
                      const std::unordered_set<std::string>& leftOut);
// The same for the first `count` entries a cursor reads from `text`, without a list of them.
std::string ListingOf(const std::string& text, std::size_t count,
                      const std::unordered_set<std::string>& leftOut);
// Whether that listing would be `listing`, found without making it.
bool ListingIs(const std::string& text, std::size_t count,
               const std::unordered_set<std::string>& leftOut, std::string_view listing);

// The listing stored in `store`, value "UIDL00" read whole into `storedList`; empty when there is
// none. A store that cannot be read leaves `storedList` as it was.
StoreRead LoadUidlStore(const Store& store, std::string& storedList);
// Writes the listing as value "UIDL00"; false when it could not be written.
[[nodiscard]] bool SaveUidlStore(const Store& store, std::string_view storedList);

} // namespace quillon
