#include "session/RetrievalJournal.h"

#include "platform/PartialFile.h"
#include "platform/PosixFile.h"
#include "session/MessageSaver.h"

#include <set>

namespace quillon {

namespace {

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder == "/" ? folder + name : folder + "/" + name;
}

// The folders whose partial files belong to this program's saving: the save directory's and
// those of the "Copy to Directory" targets, resolved.
std::set<std::string> SavingFolders(const SettingsRecord& settings) {
    std::set<std::string> folders;
    const auto add = [&folders](std::string_view directory) {
        if (std::optional<std::string> folder = ResolvedFolder(FolderOfDirectoryText(directory))) {
            folders.insert(std::move(*folder));
        }
    };
    add(GetText(settings.saveDirectory));
    for (int i = 0; i < FiltersInUse(settings); ++i) {
        const FilterRule& filter = settings.filters[i];
        if (static_cast<FilterAction>(filter.action) == FilterAction::CopyToDirectory) {
            add(GetText(filter.target));
        }
    }
    return folders;
}

} // namespace

std::string EncodeJournalFiles(const std::vector<JournalFile>& files) {
    std::string bytes;
    for (const JournalFile& file : files) {
        bytes.append(file.partialPath).push_back('\0');
        bytes.append(file.stem).push_back('\0');
    }
    return bytes;
}

std::vector<JournalFile> DecodeJournalFiles(std::string_view bytes) {
    std::vector<JournalFile> files;
    for (;;) {
        const std::size_t pathEnd = bytes.find('\0');
        const std::size_t stemEnd =
            pathEnd == std::string_view::npos ? pathEnd : bytes.find('\0', pathEnd + 1);
        if (stemEnd == std::string_view::npos) {
            return files;
        }
        files.push_back({std::string(bytes.substr(0, pathEnd)),
                         std::string(bytes.substr(pathEnd + 1, stemEnd - pathEnd - 1))});
        bytes.remove_prefix(stemEnd + 1);
    }
}

// The stem keeps what follows the directory text's last "/" ("mail" in "mail", nothing in "d/"),
// after the folder resolved.
std::optional<JournalFile> JournalFileOf(const std::string& partialPath,
                                         const std::string& directory, ResolvedFolders& resolved) {
    const auto resolve =
        [&resolved](const std::string& folder) -> const std::optional<std::string>& {
        auto found = resolved.find(folder);
        if (found == resolved.end()) {
            found = resolved.emplace(folder, ResolvedFolder(folder)).first;
        }
        return found->second;
    };
    const std::optional<std::string>& partialFolder = resolve(FolderOfPath(partialPath));
    const std::optional<std::string>& stemFolder = resolve(FolderOfDirectoryText(directory));
    if (!partialFolder || !stemFolder) {
        return std::nullopt;
    }
    const std::string stemName = BaseName(directory + "QL");
    return JournalFile{InFolder(*partialFolder, BaseName(partialPath)),
                       InFolder(*stemFolder, stemName.substr(0, stemName.size() - 2))};
}

RegistryKey& RetrievalJournal::Key() {
    if (!m_key || !m_key->IsOpen()) {
        m_key = std::make_unique<RegistryKey>(m_store, settingsRootName, settingsKeyPath);
    }
    return *m_key;
}

StoreRead RetrievalJournal::Load() {
    CloseKey(); // another copy may have changed the store since
    const RegistryKey key = OpenProgramKey(m_store);
    std::optional<std::vector<JournalEntry>> rows = ReadJournal(key);
    if (!rows) {
        ReportUnreadableStoreOnce(key.path(), key.problem());
        return {StoreReadOutcome::Unusable, false, key.path(), DescribeStoreProblem(key.problem())};
    }
    m_rows = std::move(*rows);
    m_partialsMarked = key.QueryDword(kPartialsValueName).value_or(1) != 0;
    m_partialsLeft = false;
    m_rowsAdded = false;
    m_keepRemovals = false;
    m_ids.clear();
    m_removals.clear();
    m_pending.clear();
    for (const JournalEntry& row : m_rows) {
        Remember(row);
    }
    return {m_rows.empty() ? StoreReadOutcome::Missing : StoreReadOutcome::Loaded, false, {}, {}};
}

void RetrievalJournal::Remember(const JournalEntry& row) {
    m_ids.insert(row.id);
    if (row.remove) {
        m_removals.insert(row.id);
    }
}

void RetrievalJournal::FinishLeftovers(SettingsRecord& settings) {
    m_pending.clear();
    m_removalFolders = SavingFolders(settings);
    for (const JournalEntry& row : m_rows) {
        bool finished = true;
        for (const JournalFile& file : DecodeJournalFiles(row.files)) {
            m_removalFolders.insert(FolderOfPath(file.partialPath));
            finished = FinishFile(settings, file) && finished;
        }
        if (!finished) {
            m_pending.push_back(row);
        }
    }
    if (m_partialsMarked && !RemoveUnrecordedPartials(settings)) {
        m_partialsLeft = true;
    }
}

void RetrievalJournal::MarkPartials() {
    if (!m_partialsMarked) {
        m_partialsMarked = Key().SetDword(kPartialsValueName, 1);
    }
}

// Two names: the final name was given and only the partial name's removal was cut short.
bool RetrievalJournal::FinishFile(SettingsRecord& settings, const JournalFile& file) {
    const std::optional<unsigned> names = NameCount(file.partialPath);
    if (!names) {
        return false;
    }
    if (*names == 1) {
        const std::optional<std::string> name =
            GiveMessageName(settings, file.partialPath, file.stem);
        if (!name || !SyncFolderOfFile(*name)) {
            return false;
        }
    }
    return *names == 0 || RemoveName(file.partialPath);
}

bool RetrievalJournal::RemoveUnrecordedPartials(const SettingsRecord& settings) const {
    std::set<std::string> recorded;
    for (const JournalEntry& row : m_rows) {
        for (const JournalFile& file : DecodeJournalFiles(row.files)) {
            recorded.insert(file.partialPath);
        }
    }
    bool removed = true;
    for (const std::string& folder : SavingFolders(settings)) {
        for (const std::string& name : PartialFileNamesIn(folder)) {
            if (const std::string path = InFolder(folder, name); !recorded.contains(path)) {
                removed = RemoveName(path) && removed;
            }
        }
    }
    return removed;
}

// Partial names that were removed come back after a power cut until their folders are synced, so
// that must be done before the mark says none is left.
bool RetrievalJournal::MakePartialRemovalsDurable() const {
    bool synced = true;
    if (ClearsMark()) {
        for (const std::string& folder : m_removalFolders) {
            synced = SyncFolder(folder) && synced;
        }
    }
    return synced;
}

// The rows stay in the store only: a check of many messages holds none of them in memory.
bool RetrievalJournal::Record(const std::vector<JournalEntry>& rows) {
    StoreWrites writes;
    for (const JournalEntry& row : rows) {
        AddJournalRow(writes, row);
    }
    if (!Key().Commit(writes)) {
        return false;
    }
    m_rowsAdded = m_rowsAdded || !rows.empty();
    return true;
}

void RetrievalJournal::KeepPending(JournalEntry row) {
    m_pending.push_back(std::move(row));
}

void RetrievalJournal::KeepRemovals() {
    m_keepRemovals = true;
}

// The pending rows are in the store already: they are written again after the emptying, except
// those that asking for deletion keeps there anyway.
void RetrievalJournal::AddEmptying(StoreWrites& writes) const {
    AddJournalEmptying(writes, m_keepRemovals);
    if (ClearsMark()) {
        writes.SetDword(kPartialsValueName, 0);
    }
    for (const JournalEntry& row : m_pending) {
        if (!(m_keepRemovals && row.remove)) {
            AddJournalRow(writes, row);
        }
    }
}

bool RetrievalJournal::CommitEmptying(StoreWrites writes) {
    if (!MakePartialRemovalsDurable()) {
        m_partialsLeft = true;
    }
    AddEmptying(writes);
    const bool committed = Key().Commit(writes);
    CloseKey(); // the check has ended
    if (!committed) {
        return false;
    }
    NoteEmptied();
    return true;
}

void RetrievalJournal::NoteEmptied() {
    m_partialsMarked = m_partialsMarked && !ClearsMark();
    m_rowsAdded = false;
    if (m_keepRemovals) {
        Load(); // the rows kept are the store's
        return;
    }
    m_rows = m_pending;
    m_ids.clear();
    m_removals.clear();
    for (const JournalEntry& row : m_rows) {
        Remember(row);
    }
}

} // namespace quillon
