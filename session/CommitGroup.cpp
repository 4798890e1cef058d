#include "session/CommitGroup.h"

#include "platform/PosixFile.h"
#include "session/MessageSaver.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <utility>

namespace quillon {

namespace {

std::atomic<std::size_t> g_messageLimit{CommitGroup::kMessageLimit};

// Room kept for what else the process holds open: the connection, the store, Qt's own.
constexpr std::size_t kOtherOpenFiles = 256;
constexpr std::size_t kLeastFileLimit = 16;

// The files of a group: three groups of them must fit in the process's limit of open files.
std::size_t FileLimit() {
    static const std::size_t limit = [] {
        const std::optional<std::size_t> open =
            RaiseOpenFileLimit(3 * CommitGroup::kFileLimit + kOtherOpenFiles);
        if (!open) {
            return CommitGroup::kFileLimit;
        }
        const std::size_t room = *open > kOtherOpenFiles ? (*open - kOtherOpenFiles) / 3 : 0;
        return std::clamp(room, kLeastFileLimit, CommitGroup::kFileLimit);
    }();
    return limit;
}

// Makes the entries of the files durable in their folders: one sync per folder.
bool SyncFoldersOf(const std::vector<std::string>& paths) {
    std::map<std::string, const std::string*> folders; // a file of each folder
    for (const std::string& path : paths) {
        folders.emplace(FolderOfPath(path), &path);
    }
    bool synced = true;
    for (const auto& [folder, file] : folders) {
        synced = SyncFolderOfFile(*file) && synced;
    }
    return synced;
}

// Whether something has the name; none when that cannot be told.
std::optional<bool> NameTaken(const std::string& name) {
    struct stat status {};
    if (::lstat(name.c_str(), &status) == 0) {
        return true;
    }
    return errno == ENOENT ? std::optional<bool>(false) : std::nullopt;
}

// The next name from `directory` that nothing has yet (taken names use up their numbers, as
// GiveMessageName passes them over). A name that cannot be looked at is given all the same: its
// link then fails, and the message is not saved.
std::string FreeMessageName(SettingsRecord& naming, std::string_view directory) {
    for (uint64_t tried = 0; tried < UINT32_MAX; ++tried) {
        std::string name = MakeMessageFileName(naming, directory);
        if (NameTaken(name) != true) {
            return name;
        }
    }
    return MakeMessageFileName(naming, directory);
}

std::optional<uint64_t> InodeOf(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(status.st_ino);
}

} // namespace

std::size_t CommitGroup::SetMessageLimit(std::size_t limit) {
    return g_messageLimit.exchange(limit);
}

void CommitGroup::Add(StagedMessage message) {
    if (m_messages.empty()) {
        m_firstAdded = std::chrono::steady_clock::now();
    }
    m_bytes += message.bytes;
    m_files += message.files.size();
    m_messages.push_back(std::move(message));
}

bool CommitGroup::IsFull() const {
    return m_messages.size() >= g_messageLimit.load() || m_files >= FileLimit() ||
           m_bytes >= kByteLimit ||
           (m_ageLimited && !m_messages.empty() &&
            std::chrono::steady_clock::now() - m_firstAdded >= kAgeLimit);
}

CommitGroup::Outcome CommitGroup::Commit(SettingsRecord& naming, RetrievalJournal& journal,
                                         CheckObserver& observer) {
    Outcome outcome;
    for (const StagedMessage& message : m_messages) {
        outcome.ids.push_back(message.id);
    }
    if (Unnamed()) {
        CommitUnnamed(naming, journal, observer, outcome);
    } else {
        CommitPartials(naming, journal, observer, outcome);
    }
    m_messages.clear();
    m_bytes = 0;
    m_files = 0;
    return outcome;
}

void CommitGroup::CommitUnnamed(SettingsRecord& naming, RetrievalJournal& journal,
                                CheckObserver& observer, Outcome& outcome) {
    const uint32_t group = journal.NextNamedGroup();
    std::vector<JournalEntry> rows;
    outcome.committed = MakeDurable() && NamedRows(naming, group, rows) && journal.Record(rows);
    if (!outcome.committed) {
        RemovePartials();
        return;
    }
    observer.OnStage(CheckStage::GroupJournaled);
    LinkFiles(journal, group, observer, outcome);
}

void CommitGroup::CommitPartials(SettingsRecord& naming, RetrievalJournal& journal,
                                 CheckObserver& observer, Outcome& outcome) {
    std::vector<JournalEntry> rows;
    outcome.committed = !m_messages.empty() && MakeDurable() && Record(journal, rows);
    if (!outcome.committed) {
        RemovePartials();
        return;
    }
    observer.OnStage(CheckStage::GroupJournaled);
    NameFiles(naming, journal, rows, observer, outcome);
    for (StagedMessage& message : m_messages) {
        if (message.remove) {
            outcome.deletions.push_back(message.number);
        }
        if (!message.files.empty()) {
            outcome.savedSubjects.push_back(std::move(message.subject));
        }
    }
}

// Whether the group's files were made without a name: every check makes all its files alike.
bool CommitGroup::Unnamed() const {
    for (const StagedMessage& message : m_messages) {
        if (!message.files.empty()) {
            return message.files.front().file.unnamed();
        }
    }
    return false;
}

// Files under partial names are closed as their flushes end: nothing reads or writes them any
// more. Files without a name stay open until they are linked.
void CommitGroup::StartDurable() {
    std::vector<int> fds;
    const bool unnamed = Unnamed();
    for (StagedMessage& message : m_messages) {
        for (StagedFile& file : message.files) {
            fds.push_back(unnamed ? file.file.fd() : file.file.Release());
        }
    }
    if (unnamed) {
        m_dataSyncs.StartFlushing(fds);
    } else {
        m_dataSyncs.StartClosing(fds);
    }
}

// Each file's bytes are flushed (all in flight at once), then the folders' entries of the
// partial names: the group costs its own data, whatever else the file system holds unwritten.
bool CommitGroup::MakeDurable() {
    if (!m_dataSyncs.started()) {
        StartDurable();
    }
    if (Unnamed()) {
        return m_dataSyncs.Finish(); // no folder holds a name of them yet
    }
    std::vector<std::string> paths;
    for (const StagedMessage& message : m_messages) {
        for (const StagedFile& file : message.files) {
            paths.push_back(file.partialPath());
        }
    }
    // A close that fails is a write that did not reach the file.
    return m_dataSyncs.Finish() && SyncFoldersOf(paths);
}

bool CommitGroup::NameAhead(SettingsRecord& naming, StagedMessage& message) {
    for (StagedFile& file : message.files) {
        const std::optional<uint64_t> inode = InodeOf(file.file.fd());
        if (!inode) {
            return false;
        }
        file.inode = *inode;
        file.finalName = FreeMessageName(naming, file.directory);
    }
    message.nextFileNumber = naming.nextFileNumber;
    return true;
}

bool CommitGroup::NamedRows(SettingsRecord& naming, uint32_t group,
                            std::vector<JournalEntry>& rows) const {
    ResolvedFolders resolved;
    for (const StagedMessage& message : m_messages) {
        std::vector<JournalFile> files;
        for (const StagedFile& file : message.files) {
            std::optional<JournalFile> recorded =
                NamedJournalFileOf(file.finalName, {group, file.inode, file.file.size()}, resolved);
            if (!recorded) {
                return false;
            }
            files.push_back(std::move(*recorded));
        }
        rows.push_back({message.id, EncodeJournalFiles(files), message.remove});
        if (!message.files.empty()) {
            naming.nextFileNumber = message.nextFileNumber;
        }
    }
    return true;
}

// A message is saved once every file of it has its final name, durably; one whose file could not
// be linked loses the names it got, and its row goes, before anything is told of the group.
// The group is complete then: the next commit records so (at once when a program is to start
// on its files, which may move them away).
void CommitGroup::LinkFiles(RetrievalJournal& journal, uint32_t group, CheckObserver& observer,
                            Outcome& outcome) {
    std::vector<bool> saved(m_messages.size(), true);
    std::vector<std::string> linked;
    for (std::size_t i = 0; i < m_messages.size(); ++i) {
        for (StagedFile& file : m_messages[i].files) {
            const std::string& name = file.finalName;
            if (file.file.Link(name)) {
                linked.push_back(name);
                observer.OnStage(CheckStage::FileNamed);
            } else if (saved[i]) {
                saved[i] = false;
                if (outcome.unsavedWhere.empty()) {
                    outcome.unsavedWhere = name + ": " + file.file.problem();
                }
            }
        }
    }
    if (!linked.empty() && !SyncFoldersOf(linked)) {
        saved.assign(saved.size(), false);
        outcome.unsavedWhere = "the folders of " + linked.front();
    }
    std::vector<std::string> undone;
    std::vector<std::string> removed;
    for (std::size_t i = 0; i < m_messages.size(); ++i) {
        if (saved[i]) {
            continue;
        }
        undone.push_back(m_messages[i].id);
        for (StagedFile& file : m_messages[i].files) {
            if (!file.file.path().empty()) {
                removed.push_back(file.file.path());
            }
            file.file.Remove(); // only the name it got, if any
        }
    }
    if (undone.empty() || (SyncFoldersOf(removed) && journal.Forget(undone))) {
        journal.NoteNamedThrough(group);
    } else {
        journal.HoldRecords(); // rows of unsaved messages stay: no later group may pass them
    }
    outcome.unsaved = std::move(undone);
    observer.OnStage(CheckStage::GroupNamed);
    TellCommitted(saved, outcome);
    if (!outcome.programs.empty()) {
        static_cast<void>(journal.MarkNamedThrough()); // else the next commit records it
    }
    // Durable already: what closing says no longer counts.
    for (StagedMessage& message : m_messages) {
        for (StagedFile& file : message.files) {
            static_cast<void>(file.file.Close());
        }
    }
}

void CommitGroup::TellCommitted(const std::vector<bool>& saved, Outcome& outcome) {
    for (std::size_t i = 0; i < m_messages.size(); ++i) {
        StagedMessage& message = m_messages[i];
        if (!saved[i]) {
            continue;
        }
        if (message.remove) {
            outcome.deletions.push_back(message.number);
        }
        for (const StagedFile& file : message.files) {
            if (!file.program.empty()) {
                outcome.programs.push_back(file.program);
                outcome.programs.back().push_back(file.file.path());
            }
        }
        if (!message.files.empty()) {
            outcome.savedSubjects.push_back(std::move(message.subject));
        }
    }
}

// One transaction for the whole group. The folders are resolved once per group, not per file.
bool CommitGroup::Record(RetrievalJournal& journal, std::vector<JournalEntry>& rows) const {
    ResolvedFolders resolved;
    for (const StagedMessage& message : m_messages) {
        std::vector<JournalFile> files;
        for (const StagedFile& file : message.files) {
            std::optional<JournalFile> recorded =
                JournalFileOf(file.partialPath(), file.directory, resolved);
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

// A partial name that a rename did not take away goes only once the final names are durable (a
// rename is one change of the folder: a power cut leaves one name or the other). A message whose
// files could not
// all be named keeps its row in the journal, so the next check names the rest; the programs of
// the files named are handed back to be started, once.
void CommitGroup::NameFiles(SettingsRecord& naming, RetrievalJournal& journal,
                            const std::vector<JournalEntry>& rows, CheckObserver& observer,
                            Outcome& outcome) {
    std::vector<Named> named;
    std::vector<bool> complete(m_messages.size(), true);
    for (std::size_t i = 0; i < m_messages.size(); ++i) {
        for (const StagedFile& file : m_messages[i].files) {
            bool partialGone = false;
            if (std::optional<std::string> name =
                    GiveMessageName(naming, file.partialPath(), file.directory, &partialGone)) {
                named.push_back({&file, std::move(*name), i, partialGone});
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
        if (durable && complete[each.message] && !each.partialGone &&
            !RemoveName(each.file->partialPath())) {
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
            outcome.programs.push_back(each.file->program);
            outcome.programs.back().push_back(each.name);
        }
    }
}

// The store stays marked after a group that was not committed (see Retrieval), so a partial file
// that cannot be removed now is removed by the next check.
void CommitGroup::RemovePartials() {
    for (StagedMessage& message : m_messages) {
        for (StagedFile& file : message.files) {
            file.file.Remove();
        }
    }
}

} // namespace quillon
