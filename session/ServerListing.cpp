#include "session/ServerListing.h"

#include <unordered_map>

namespace quillon {

void ServerListing::Take(std::string text, const std::string& storedList,
                         const RetrievalJournal& journal) {
    Clear();
    m_text = std::move(text);
    m_storedIndex.emplace(storedList);
    m_journaledIds = journal.ids();
    UidlCursor cursor(m_text);
    for (UidlEntry entry = cursor.FirstEntry(); !entry.id.empty(); entry = cursor.NextEntry()) {
        const bool known = IsKnown(entry.id);
        if (!known && entry.number == -1) {
            break;
        }
        ++m_listedCount;
        if (!known) {
            m_new.push_back(entry);
        }
    }
    // Only the reading needed the known ids.
    m_storedIndex.reset();
    m_journaledIds.clear();
}

void ServerListing::Clear() {
    m_listedCount = 0;
    m_new.clear(); // they point into m_text
    m_nextNew = 0;
    m_storedIndex.reset();
    m_journaledIds.clear();
    m_text.clear();
}

UidlEntry ServerListing::NextNew() {
    return m_nextNew < m_new.size() ? m_new[m_nextNew++] : UidlEntry{};
}

std::vector<int32_t> ServerListing::JournaledDeletions(const RetrievalJournal& journal) const {
    if (!journal.AsksAnyRemoval()) {
        return {};
    }
    std::vector<UidlEntry> asked;
    std::unordered_map<std::string_view, int> listed;
    UidlCursor cursor(m_text);
    for (UidlEntry entry = cursor.FirstEntry(); !entry.id.empty(); entry = cursor.NextEntry()) {
        if (journal.AsksRemoval(entry.id)) {
            asked.push_back(entry);
            ++listed[entry.id];
        }
    }
    std::vector<int32_t> numbers;
    for (const UidlEntry& entry : asked) {
        if (listed[entry.id] == 1 && entry.number > 0) {
            numbers.push_back(entry.number);
        }
    }
    return numbers;
}

std::string ServerListing::StoreText(const std::unordered_set<std::string>& leftOut) const {
    return ListingOf(m_text, m_listedCount, leftOut);
}

bool ServerListing::StoreTextIs(const std::unordered_set<std::string>& leftOut,
                                const std::string& stored) const {
    return ListingIs(m_text, m_listedCount, leftOut, stored);
}

bool ServerListing::IsKnown(std::string_view id) const {
    return (m_storedIndex && m_storedIndex->Contains(id)) ||
           (!m_journaledIds.empty() && m_journaledIds.contains(std::string(id)));
}

} // namespace quillon
