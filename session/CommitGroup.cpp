#include "session/CommitGroup.h"

#include "platform/PosixFile.h"
#include "platform/ProgramStart.h"
#include "session/MessageSaver.h"

#include <atomic>
#include <map>
#include <utility>

namespace quillon {

namespace {

// From this many files in one folder, one flush of the whole file system costs less than one
// flush per file (and covers the folder's entries too).
constexpr std::size_t kFlushFileSystemFrom = 8;

std::atomic<std::size_t> g_messageLimit{CommitGroup::kMessageLimit};

// The paths by their folders.
std::map<std::string, std::vector<const std::string*>>
ByFolder(const std::vector<std::string>& paths) {
    std::map<std::string, std::vector<const std::string*>> folders;
    for (const std::string& path : paths) {
        folders[FolderOfPath(path)].push_back(&path);
    }
    return folders;
}

// Makes the entries of the files durable in their folders: one sync per folder.
bool SyncFoldersOf(const std::vector<std::string>& paths) {
    bool synced = true;
    for (const auto& [folder, inFolder] : ByFolder(paths)) {
        synced = SyncFolderOfFile(*inFolder.front()) && synced;
    }
    return synced;
}

// The files' bytes and their entries reach stable storage.
bool SyncFilesAndFolders(const std::vector<std::string>& paths) {
    bool synced = true;
    for (const auto& [folder, inFolder] : ByFolder(paths)) {
        if (inFolder.size() >= kFlushFileSystemFrom) {
            synced = SyncFileSystemOf(*inFolder.front()) && synced;
            continue;
        }
        for (const std::string* path : inFolder) {
            synced = SyncFileAt(*path) && synced;
        }
        synced = SyncFolderOfFile(*inFolder.front()) && synced;
    }
    return synced;
}

} // namespace

std::size_t CommitGroup::SetMessageLimit(std::size_t limit) {
    return g_messageLimit.exchange(limit);
}

void CommitGroup::Add(StagedMessage message) {
    m_bytes += message.bytes;
    m_messages.push_back(std::move(message));
}

bool CommitGroup::IsFull() const {
    return m_messages.size() >= g_messageLimit.load() || m_bytes >= kByteLimit;
}

CommitGroup::Outcome CommitGroup::Commit(SettingsRecord& settings, RetrievalJournal& journal,
                                         CheckObserver& observer) {
    Outcome outcome;
    for (const StagedMessage& message : m_messages) {
        outcome.ids.push_back(message.id);
    }
    std::vector<JournalEntry> rows;
    outcome.committed = !m_messages.empty() && MakeDurable() && Record(journal, rows);
    if (outcome.committed) {
        observer.OnStage(CheckStage::GroupJournaled);
        NameFiles(settings, journal, rows, observer);
        for (StagedMessage& message : m_messages) {
            if (message.remove) {
                outcome.deletions.push_back(message.number);
            }
            if (!message.files.empty()) {
                outcome.savedSubjects.push_back(std::move(message.subject));
            }
        }
    } else {
        RemovePartials();
    }
    m_messages.clear();
    m_bytes = 0;
    return outcome;
}

bool CommitGroup::MakeDurable() const {
    std::vector<std::string> paths;
    for (const StagedMessage& message : m_messages) {
        for (const StagedFile& file : message.files) {
            paths.push_back(file.partialPath);
        }
    }
    return SyncFilesAndFolders(paths);
}

// One transaction for the whole group.
bool CommitGroup::Record(RetrievalJournal& journal, std::vector<JournalEntry>& rows) const {
    for (const StagedMessage& message : m_messages) {
        std::vector<JournalFile> files;
        for (const StagedFile& file : message.files) {
            std::optional<JournalFile> recorded = JournalFileOf(file);
            if (!recorded) {
                return false;
            }
            files.push_back(std::move(*recorded));
        }
        rows.push_back({message.id, EncodeJournalFiles(files), message.remove});
    }
    if (!journal.Record(rows)) {
        rows.clear();
        return false;
    }
    return true;
}

// The partial names go only once the final names are durable. A message whose files could not
// all be named keeps its row in the journal, so the next check names the rest; the programs of
// the files named start now, once.
void CommitGroup::NameFiles(SettingsRecord& settings, RetrievalJournal& journal,
                            const std::vector<JournalEntry>& rows, CheckObserver& observer) {
    std::vector<Named> named;
    std::vector<bool> complete(m_messages.size(), true);
    for (std::size_t i = 0; i < m_messages.size(); ++i) {
        for (const StagedFile& file : m_messages[i].files) {
            if (std::optional<std::string> name =
                    GiveMessageName(settings, file.partialPath, file.directory)) {
                named.push_back({&file, std::move(*name), i});
                observer.OnStage(CheckStage::FileNamed);
            } else {
                complete[i] = false;
            }
        }
    }
    std::vector<std::string> names;
    names.reserve(named.size());
    for (const Named& each : named) {
        names.push_back(each.name);
    }
    const bool durable = SyncFoldersOf(names);
    for (const Named& each : named) {
        // A partial name that stays is a second name of the saved file: the store stays marked,
        // so the next check removes it.
        if (durable && complete[each.message] && !RemoveName(each.file->partialPath)) {
            journal.NotePartialsLeft();
        }
    }
    for (std::size_t i = 0; i < m_messages.size(); ++i) {
        if (!durable || !complete[i]) {
            journal.KeepPending(rows[i]);
        }
    }
    observer.OnStage(CheckStage::GroupNamed);
    for (const Named& each : named) {
        if (!each.file->program.empty()) {
            std::vector<std::string> words = each.file->program;
            words.push_back(each.name);
            StartProgram(words);
        }
    }
}

// The store stays marked after a group that was not committed (see Retrieval::Commit), so a
// partial file that cannot be removed now is removed by the next check.
void CommitGroup::RemovePartials() const {
    for (const StagedMessage& message : m_messages) {
        for (const StagedFile& file : message.files) {
            static_cast<void>(RemoveName(file.partialPath));
        }
    }
}

} // namespace quillon
