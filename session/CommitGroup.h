// Staged messages waiting to be committed together: made durable, recorded in the journal in one
// transaction, then given their final names. Grouping spreads the syncs and the transaction over
// many messages; a group is committed when it is full (by messages, bytes or age), and always
// before a DELE of its messages, before QUIT and before a check ends.
#pragma once

#include "platform/DataSyncs.h"
#include "session/CheckObserver.h"
#include "session/RetrievalJournal.h"
#include "session/StagedMessage.h"
#include "settings/SettingsRecord.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

// A program to start on a file that got its final name: its words, the name last.
using ProgramStartWords = std::vector<std::string>;

class CommitGroup {
public:
    static constexpr std::size_t kMessageLimit = 2048;
    // Files stay open until their group is durable, and three groups can be open at once (one
    // filling, one waiting to be committed, one committing), so a group holds at most this many,
    // fewer when the process may not open that many files beside everything else even with its
    // soft limit raised to the hard one (see FileLimit).
    static constexpr std::size_t kFileLimit = 2048;
    static constexpr uint64_t kByteLimit = uint64_t{32} << 20;
    // A group whose first message waited this long is committed with the next message that
    // arrives, so that a slow connection does not hold back the deletions.
    static constexpr std::chrono::milliseconds kAgeLimit{500};

    struct Outcome {
        bool committed = false;         // false: nothing of the group is left, none of it saved
        std::vector<std::string> ids;   // of the group's messages, in order
        std::vector<int32_t> deletions; // the numbers of committed messages to delete
        std::vector<ProgramStartWords> programs; // in the order their files were named
        // Of the committed messages that have files, in order: a message that only a filter
        // deleted, or that nothing saved, is nothing to tell of.
        std::vector<std::string> savedSubjects;
        // Messages of a committed group that were not saved after all: a file made without a name
        // could not be given its final name. Their other files went again; `unsavedWhere` tells
        // the first failure (the name, and the system's reason).
        std::vector<std::string> unsaved;
        std::string unsavedWhere;
    };

    // How many messages a group holds at most, kMessageLimit unless changed; tests make it small
    // to put the boundary between two groups inside a short check. Returns the limit it replaces.
    static std::size_t SetMessageLimit(std::size_t limit);

    // Whether a group is also full by its age (kAgeLimit); off unless turned on.
    void LimitAge(bool on) { m_ageLimited = on; }

    // Of a message whose files were made without a name, before it is added: the final name of
    // each (the next names from `naming` that nothing has yet) and its inode. Done while the
    // message is written, so that the committer has only to record and link. False when a file
    // cannot be looked at.
    static bool NameAhead(SettingsRecord& naming, StagedMessage& message);

    void Add(StagedMessage message);
    bool IsFull() const;
    bool empty() const { return m_messages.empty(); }
    std::size_t size() const { return m_messages.size(); }

    // Puts the flushes of the group's files in flight, so that the next group's files are written
    // while the disk flushes these; Commit waits for them. Nothing may be added until Commit.
    void StartDurable();

    // Makes every file durable, records the group in the journal and gives each file its final
    // name; the names take the numbers of `naming`. The group is empty afterwards.
    //
    // Files under partial names are recorded by those names, then renamed. Files made without a
    // name are recorded by the final names they are to have, then linked to them, and their
    // folders synced: a row of a group not yet known complete (see NamedThrough00) is checked
    // against the files before the next check counts it, so a power cut before the links are
    // durable retrieves the message again, and one after them keeps it.
    Outcome Commit(SettingsRecord& naming, RetrievalJournal& journal, CheckObserver& observer);

private:
    struct Named {
        const StagedFile* file;
        std::string name;
        std::size_t message; // index in m_messages
        bool partialGone;    // renamed: no partial name is left to remove
    };

    bool Unnamed() const;
    void CommitUnnamed(SettingsRecord& naming, RetrievalJournal& journal, CheckObserver& observer,
                       Outcome& outcome);
    void CommitPartials(SettingsRecord& naming, RetrievalJournal& journal, CheckObserver& observer,
                        Outcome& outcome);
    bool MakeDurable();
    bool Record(RetrievalJournal& journal, std::vector<JournalEntry>& rows) const;
    // Of files made without a name (see NameAhead): the rows that record them by their final
    // names, and the numbers they used up; false when a folder cannot be resolved.
    bool NamedRows(SettingsRecord& naming, uint32_t group, std::vector<JournalEntry>& rows) const;
    void LinkFiles(RetrievalJournal& journal, uint32_t group, CheckObserver& observer,
                   Outcome& outcome);
    void TellCommitted(const std::vector<bool>& saved, Outcome& outcome);
    void NameFiles(SettingsRecord& naming, RetrievalJournal& journal,
                   const std::vector<JournalEntry>& rows, CheckObserver& observer,
                   Outcome& outcome);
    void RemovePartials();

    std::vector<StagedMessage> m_messages;
    uint64_t m_bytes = 0;
    std::size_t m_files = 0;
    std::chrono::steady_clock::time_point m_firstAdded;
    bool m_ageLimited = false;
    DataSyncs m_dataSyncs;
};

} // namespace quillon
