// The UIDL listing of one check, read against the ids known when it arrived: the entries that
// count as read (the new store is made of them), the new messages among them in listing order,
// and the journaled messages that are still listed.
#pragma once

#include "session/RetrievalJournal.h"
#include "session/UidlStore.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace quillon {

class ServerListing {
public:
    // The listing, through its terminating line. The ids known are those of `storedList` and of
    // the journal's rows; messages committed later in the check do not join them, so an id listed
    // twice is retrieved twice, as a store without a journal would have it. One pass reads the
    // entries: up to an empty id, or an entry numbered -1 whose id is not known (taken as the end
    // of the list, not a message).
    void Take(std::string text, const std::string& storedList, const RetrievalJournal& journal);
    // Forgets the listing: a check that receives none must never store an older one.
    void Clear();

    bool received() const { return !m_text.empty(); }
    int32_t newCount() const { return static_cast<int32_t>(m_new.size()); }
    // The next new message to ask for; an empty id when none is left. Its id stays valid until
    // Clear.
    UidlEntry NextNew();
    // In listing order, the messages the journal asks to delete; only an id listed once, since
    // with two messages of one id which one was saved is unknown.
    std::vector<int32_t> JournaledDeletions(const RetrievalJournal& journal) const;
    // The new store: the entries read, less those whose ids are in `leftOut`.
    std::string StoreText(const std::unordered_set<std::string>& leftOut) const;
    // Whether the new store would be `stored`, found without making it.
    bool StoreTextIs(const std::unordered_set<std::string>& leftOut,
                     const std::string& stored) const;

private:
    bool IsKnown(std::string_view id) const;

    std::string m_text;
    std::optional<UidlIndex> m_storedIndex;
    std::unordered_set<std::string> m_journaledIds;
    std::size_t m_listedCount = 0; // the entries read from the front of m_text, known ones included
    std::vector<UidlEntry> m_new;  // of those, the ones whose ids are not known
    std::size_t m_nextNew = 0;
};

} // namespace quillon
