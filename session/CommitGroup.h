// Staged messages waiting to be committed together: made durable, recorded in the journal in one
// transaction, then given their final names. Grouping spreads the syncs and the transaction over
// many messages; a group is committed when it is full, and always before a DELE, before QUIT and
// before a check ends.
#pragma once

#include "session/CheckObserver.h"
#include "session/RetrievalJournal.h"
#include "session/StagedMessage.h"
#include "settings/SettingsRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

class CommitGroup {
public:
    static constexpr std::size_t kMessageLimit = 100;
    static constexpr uint64_t kByteLimit = uint64_t{32} << 20;

    struct Outcome {
        bool committed = false;         // false: nothing of the group is left, none of it saved
        std::vector<std::string> ids;   // of the group's messages, in order
        std::vector<int32_t> deletions; // the numbers of committed messages to delete
        // Of the committed messages that have files, in order: a message that only a filter
        // deleted, or that nothing saved, is nothing to tell of.
        std::vector<std::string> savedSubjects;
    };

    // How many messages a group holds at most, kMessageLimit unless changed; tests make it small
    // to put the boundary between two groups inside a short check. Returns the limit it replaces.
    static std::size_t SetMessageLimit(std::size_t limit);

    void Add(StagedMessage message);
    bool IsFull() const;
    bool empty() const { return m_messages.empty(); }

    // Makes every file durable, records the group in the journal, gives each file its final name
    // and starts the programs on them. The group is empty afterwards.
    Outcome Commit(SettingsRecord& settings, RetrievalJournal& journal, CheckObserver& observer);

private:
    struct Named {
        const StagedFile* file;
        std::string name;
        std::size_t message; // index in m_messages
    };

    bool MakeDurable() const;
    bool Record(RetrievalJournal& journal, std::vector<JournalEntry>& rows) const;
    void NameFiles(SettingsRecord& settings, RetrievalJournal& journal,
                   const std::vector<JournalEntry>& rows, CheckObserver& observer);
    void RemovePartials() const;

    std::vector<StagedMessage> m_messages;
    uint64_t m_bytes = 0;
};

} // namespace quillon
