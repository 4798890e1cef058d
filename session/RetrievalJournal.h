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

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quillon {

// The store's mark that partial files no journal row names may be in the saving folders: set
// before a check creates its first partial file, cleared with the emptying of the journal after a
// check that left none behind. Only a check that finds it set reads the folders for them, so a
// check of a large folder that finds nothing new does not list it. A store written before the
// mark existed counts as marked.
inline constexpr std::string_view kPartialsValueName = "Partials00";

// A file as the journal keeps it: the partial file's path and the stem its final name begins with
// (the directory text), both absolute, so that a run from another working folder finds them.
struct JournalFile {
    std::string partialPath;
    std::string stem;
    bool operator==(const JournalFile&) const = default;
};

// The journal's form of a message's files: per file the partial path, a zero byte, the stem, a
// zero byte.
std::string EncodeJournalFiles(const std::vector<JournalFile>& files);
// Reads that form back; an unfinished last file is left out.
std::vector<JournalFile> DecodeJournalFiles(std::string_view bytes);

// Folders as they resolved (absolute, links followed), by the text they were resolved from.
using ResolvedFolders = std::map<std::string, std::optional<std::string>>;

// The journal's form of a file at `partialPath` to be named from the directory text `directory`;
// none when its folder cannot be resolved any more. Folders are resolved once per `resolved`.
std::optional<JournalFile> JournalFileOf(const std::string& partialPath,
                                         const std::string& directory, ResolvedFolders& resolved);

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
    // Where partial names may be removed: the saving folders and those of the rows' files.
    std::set<std::string> m_removalFolders;
};

} // namespace quillon
