// The journal of messages that were saved under partial names and recorded in the store, but
// whose ids are not in "UIDL00" yet: what a check that ended early (a drop, a time-out, a refusal,
// a kill, a power loss) leaves behind, and how the next check finishes it. Ids in the journal
// count as known, so such a message is never saved twice; its files get their final names before
// the next check connects; the journal is emptied when "UIDL00" is written.
#pragma once

#include "platform/RegistryStore.h"
#include "platform/Store.h"
#include "session/RetrievalJournalTable.h"
#include "settings/SettingsRecord.h"
#include "settings/SettingsStorage.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quillon {

// The store's mark that partial files no journal row names may be in the saving folders: set
// before a check creates its first partial file, cleared with the emptying of the journal after a
// check that left none behind. Only a check that finds it set reads the folders for them, so a
// check of a large folder that finds nothing new does not list it. A store written before the
// mark existed counts as marked.
inline constexpr std::string_view kPartialsValueName = "Partials00";

// The store's count of the groups of files made without a name whose final names are all
// durable: rows of a later group may name files that never got their names (see FinishLeftovers).
inline constexpr std::string_view kNamedThroughValueName = "NamedThrough00";

// What tells a file made without a name from anything else that may later have its final name:
// its inode number and size when it was recorded, and the group it was recorded with.
struct NamedFileCheck {
    uint32_t group = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    bool operator==(const NamedFileCheck&) const = default;
};

// A file as the journal keeps it, with absolute paths, so that a run from another working folder
// finds it. A file under a partial name: that path and the stem its final name begins with (the
// directory text). A file made without a name: the final name it was to be linked to once the
// row was recorded (finalPath), and what tells it apart there.
struct JournalFile {
    JournalFile() = default;
    JournalFile(std::string partial, std::string stemText)
        : partialPath(std::move(partial)), stem(std::move(stemText)) {}
    static JournalFile Named(std::string finalPath, const NamedFileCheck& check) {
        JournalFile file;
        file.finalPath = std::move(finalPath);
        file.check = check;
        return file;
    }

    std::string partialPath;
    std::string stem;
    std::string finalPath;
    NamedFileCheck check;
    bool named() const { return !finalPath.empty(); }
    bool operator==(const JournalFile&) const = default;
};

// The journal's form of a message's files: per file the partial path, a zero byte, the stem, a
// zero byte; for a file made without a name, a byte 1 and the final path, a zero byte, the group,
// inode number and size in decimal with a blank between them, a zero byte.
std::string EncodeJournalFiles(const std::vector<JournalFile>& files);
// Reads that form back; an unfinished last file is left out.
std::vector<JournalFile> DecodeJournalFiles(std::string_view bytes);

// The folders the settings save into (those that exist), resolved: the save directory's and
// those of the "Copy to Directory" targets.
std::set<std::string> SavingFolders(const SettingsRecord& settings);

// Folders as they resolved (absolute, links followed), by the text they were resolved from.
using ResolvedFolders = std::map<std::string, std::optional<std::string>>;

// The journal's form of a file at `partialPath` to be named from the directory text `directory`;
// none when its folder cannot be resolved any more. Folders are resolved once per `resolved`.
std::optional<JournalFile> JournalFileOf(const std::string& partialPath,
                                         const std::string& directory, ResolvedFolders& resolved);
// The journal's form of a file made without a name that is to be linked to `finalName` (a name
// MakeMessageFileName made, perhaps relative); none when its folder cannot be resolved.
std::optional<JournalFile> NamedJournalFileOf(const std::string& finalName,
                                              const NamedFileCheck& check,
                                              ResolvedFolders& resolved);

class RetrievalJournal {
public:
    // The journal kept in `store`, which outlives it.
    explicit RetrievalJournal(const Store& store) : m_store(store) {}

    // Reads the journal's rows and the mark from the store; an unusable store leaves them as they
    // were.
    StoreRead Load();
    // Finishes what the rows left: a partial file that has only its partial name gets its final
    // name now; one that has a final name too loses its partial name; one that is gone was
    // finished. Then, while the store is marked, partial files in the folders the settings save
    // into that no row names are removed: they belong to messages that were never recorded, so
    // they will be retrieved again. Programs are not started for these files. Rows that could not
    // be finished stay pending.
    void FinishLeftovers(SettingsRecord& settings);

    // Whether a row of the journal holds this id.
    bool Knows(std::string_view id) const { return m_ids.contains(std::string(id)); }
    // Whether a row holds this id and asks for the message to be deleted from the server.
    bool AsksRemoval(std::string_view id) const { return m_removals.contains(std::string(id)); }
    const std::unordered_set<std::string>& ids() const { return m_ids; }
    bool AsksAnyRemoval() const { return !m_removals.empty(); }
    // Emptying the journal would change nothing in the store: no rows, no mark to clear.
    bool EmptyingChangesNothing() const {
        return m_rows.empty() && !m_rowsAdded && m_pending.empty() && !ClearsMark();
    }

    // Marks the store before partial files are made (once; a failed write is tried again at the
    // next call).
    void MarkPartials();
    // The number of the next group of files made without a name: above every group the store
    // holds.
    uint32_t NextNamedGroup() { return ++m_lastGroup; }
    // Every file of the group and of the groups before it has its final name durably: recorded
    // with the next commit, or at once by MarkNamedThrough.
    void NoteNamedThrough(uint32_t group) {
        m_namedThroughDue = std::max(m_namedThroughDue, group);
    }
    // Records in a transaction of its own what NoteNamedThrough noted, before anything may move
    // the files away (a program started on them); false when that failed.
    [[nodiscard]] bool MarkNamedThrough();
    // Removes the rows of these messages, whose files were taken away again: they were not saved.
    // False, with nothing removed, when that failed.
    [[nodiscard]] bool Forget(const std::vector<std::string>& ids);
    // Rows of messages that were not saved could not be removed: no group may be recorded after
    // them in this check, so that the next check still checks them against their files.
    void HoldRecords() { m_recordsHeld = true; }
    // A partial file of this check may be left behind: the mark stays when the journal is
    // emptied.
    void NotePartialsLeft() { m_partialsLeft = true; }

    // Records the rows in the store in one transaction; false, with none of them recorded, when
    // that failed. Knows and AsksRemoval answer for the rows the store held at Load: those the
    // engine asks about.
    [[nodiscard]] bool Record(const std::vector<JournalEntry>& rows);
    // A row whose files could not all be named: it stays in the journal when that is emptied.
    void KeepPending(JournalEntry row);
    // Every row that asks for deletion stays in the journal when that is emptied.
    void KeepRemovals();
    // Makes `writes` and the emptying of the journal in one transaction: the pending rows stay,
    // and the mark is cleared when nothing was left behind, once the folders that may have lost
    // partial names are synced (a folder that cannot be keeps the mark). False, with nothing
    // written, when that failed.
    [[nodiscard]] bool CommitEmptying(StoreWrites writes);

private:
    // The store's key, opened once and kept open across the commits of a check: opening it
    // anew for each group would read the file's schema each time. Between transactions an open
    // key holds no lock, so other copies read and take their turns as before.
    RegistryKey& Key();
    void CloseKey() { m_key.reset(); }
    // Adds the writes that empty the journal, keeping the pending rows, and that clear the mark
    // when nothing was left behind.
    void AddEmptying(StoreWrites& writes) const;
    // Those writes were made.
    void NoteEmptied();
    void Remember(const JournalEntry& row);
    bool FinishFile(SettingsRecord& settings, const JournalFile& file);
    // For a row of files made without a name whose group is not known complete: true when each
    // is where it was to be linked. Otherwise those that are go again, and false.
    bool CheckNamedFiles(const std::vector<JournalFile>& files);
    // The rows of these messages were found unsaved: they go from the store and from memory.
    void DropRows(const std::vector<std::string>& ids);
    // Adds the mark of the groups named through when it is due.
    void AddNamedThrough(StoreWrites& writes) const;
    void NoteNamedThroughWritten();
    // False when some could not be removed.
    bool RemoveUnrecordedPartials(const SettingsRecord& settings) const;
    bool ClearsMark() const { return m_partialsMarked && !m_partialsLeft; }
    // False when a folder of m_removalFolders could not be synced.
    [[nodiscard]] bool MakePartialRemovalsDurable() const;

    const Store& m_store;
    std::unique_ptr<RegistryKey> m_key;
    std::vector<JournalEntry> m_rows; // as the store held them at Load
    std::unordered_set<std::string> m_ids;
    std::unordered_set<std::string> m_removals;
    std::vector<JournalEntry> m_pending;
    bool m_partialsMarked = true; // as the store holds it
    bool m_partialsLeft = false;  // by the running check or the folders' last reading
    bool m_rowsAdded = false;     // by commits since Load
    bool m_keepRemovals = false;  // the emptying keeps the rows that ask for deletion
    bool m_recordsHeld = false;
    uint32_t m_namedThrough = 0;    // as the store holds it
    uint32_t m_namedThroughDue = 0; // to be recorded
    uint32_t m_lastGroup = 0;       // the highest group the store holds or this check used
    // Where partial names may be removed: the saving folders and those of the rows' files.
    std::set<std::string> m_removalFolders;
};

} // namespace quillon
