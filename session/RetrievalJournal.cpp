#include "session/RetrievalJournal.h"

#include "platform/PartialFile.h"
#include "platform/PosixFile.h"
#include "session/MessageSaver.h"

#include <sys/stat.h>

#include <charconv>
#include <set>

namespace quillon {

namespace {

// Begins the first field of a file made without a name: no partial path begins so.
constexpr char kNamedFileMark = '\1';

std::string EncodeCheck(const NamedFileCheck& check) {
    return std::to_string(check.group) + ' ' + std::to_string(check.inode) + ' ' +
           std::to_string(check.size);
}

// Reads "group inode size"; none when the text is not that.
std::optional<NamedFileCheck> DecodeCheck(std::string_view text) {
    NamedFileCheck check;
    const char* position = text.data();
    const char* end = text.data() + text.size();
    const auto number = [&](auto& value, bool last) {
        const auto [next, error] = std::from_chars(position, end, value);
        if (error != std::errc() || (last ? next != end : next == end || *next != ' ')) {
            return false;
        }
        position = last ? next : next + 1;
        return true;
    };
    if (!number(check.group, false) || !number(check.inode, false) || !number(check.size, true)) {
        return std::nullopt;
    }
    return check;
}

// The file at `path` is the one recorded: the same inode, of the same size.
bool IsRecordedFile(const std::string& path, const NamedFileCheck& check) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           static_cast<uint64_t>(status.st_ino) == check.inode &&
           static_cast<uint64_t>(status.st_size) == check.size;
}

bool HasNamedFiles(const std::vector<JournalFile>& files) {
    return std::any_of(files.begin(), files.end(),
                       [](const JournalFile& file) { return file.named(); });
}

uint32_t HighestGroup(const std::vector<JournalFile>& files) {
    uint32_t group = 0;
    for (const JournalFile& file : files) {
        group = std::max(group, file.check.group);
    }
    return group;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder == "/" ? folder + name : folder + "/" + name;
}

// The folder as it resolved, resolving it the first time it is asked for.
const std::optional<std::string>& ResolvedOnce(const std::string& folder,
                                               ResolvedFolders& resolved) {
    auto found = resolved.find(folder);
    if (found == resolved.end()) {
        found = resolved.emplace(folder, ResolvedFolder(folder)).first;
    }
    return found->second;
}

} // namespace

// The save directory's and those of the "Copy to Directory" targets, resolved.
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

std::string EncodeJournalFiles(const std::vector<JournalFile>& files) {
    std::string bytes;
    for (const JournalFile& file : files) {
        if (file.named()) {
            bytes.append(1, kNamedFileMark).append(file.finalPath).push_back('\0');
            bytes.append(EncodeCheck(file.check)).push_back('\0');
            continue;
        }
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
        const std::string_view first = bytes.substr(0, pathEnd);
        const std::string_view second = bytes.substr(pathEnd + 1, stemEnd - pathEnd - 1);
        bytes.remove_prefix(stemEnd + 1);
        if (!first.empty() && first.front() == kNamedFileMark) {
            // A file made without a name whose check cannot be read is one whose row cannot be
            // confirmed: it keeps a check no file matches.
            const NamedFileCheck check =
                DecodeCheck(second).value_or(NamedFileCheck{UINT32_MAX, 0, UINT64_MAX});
            files.push_back(JournalFile::Named(std::string(first.substr(1)), check));
            continue;
        }
        files.emplace_back(std::string(first), std::string(second));
    }
}

std::optional<JournalFile> NamedJournalFileOf(const std::string& finalName,
                                              const NamedFileCheck& check,
                                              ResolvedFolders& resolved) {
    const std::optional<std::string>& folder = ResolvedOnce(FolderOfPath(finalName), resolved);
    if (!folder) {
        return std::nullopt;
    }
    return JournalFile::Named(InFolder(*folder, BaseName(finalName)), check);
}

// The stem keeps what follows the directory text's last "/" ("mail" in "mail", nothing in "d/"),
// after the folder resolved.
std::optional<JournalFile> JournalFileOf(const std::string& partialPath,
                                         const std::string& directory, ResolvedFolders& resolved) {
    const std::optional<std::string>& partialFolder =
        ResolvedOnce(FolderOfPath(partialPath), resolved);
    const std::optional<std::string>& stemFolder =
        ResolvedOnce(FolderOfDirectoryText(directory), resolved);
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
    m_namedThrough = key.QueryDword(kNamedThroughValueName).value_or(0);
    m_namedThroughDue = m_namedThrough;
    m_lastGroup = m_namedThrough;
    for (const JournalEntry& row : m_rows) {
        m_lastGroup = std::max(m_lastGroup, HighestGroup(DecodeJournalFiles(row.files)));
    }
    m_partialsLeft = false;
    m_rowsAdded = false;
    m_recordsHeld = false;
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

// A row whose files were made without a name and whose group is not known complete was
// recorded before its files were linked: if any of them is not where it was to be linked, the
// check ended before the message was saved, so the row goes (the message is retrieved again) and
// so do those of its files that were linked.
void RetrievalJournal::FinishLeftovers(SettingsRecord& settings) {
    m_pending.clear();
    m_removalFolders = SavingFolders(settings);
    std::vector<std::string> dropped;
    for (const JournalEntry& row : m_rows) {
        const std::vector<JournalFile> files = DecodeJournalFiles(row.files);
        if (HasNamedFiles(files) && HighestGroup(files) > m_namedThrough &&
            !CheckNamedFiles(files)) {
            dropped.push_back(row.id);
            continue;
        }
        bool finished = true;
        for (const JournalFile& file : files) {
            if (file.named()) {
                continue;
            }
            m_removalFolders.insert(FolderOfPath(file.partialPath));
            finished = FinishFile(settings, file) && finished;
        }
        if (!finished) {
            m_pending.push_back(row);
        }
    }
    if (!dropped.empty()) {
        DropRows(dropped);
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

// The rows leave the store at once: a mark written later in this check must not pass them.
// Should that fail, nothing more is recorded or marked in this check.
void RetrievalJournal::DropRows(const std::vector<std::string>& ids) {
    if (!Forget(ids)) {
        HoldRecords();
    }
    const std::set<std::string> dropped(ids.begin(), ids.end());
    std::erase_if(m_rows, [&dropped](const JournalEntry& row) { return dropped.contains(row.id); });
    m_ids.clear();
    m_removals.clear();
    for (const JournalEntry& row : m_rows) {
        Remember(row);
    }
}

bool RetrievalJournal::CheckNamedFiles(const std::vector<JournalFile>& files) {
    const bool complete = std::all_of(files.begin(), files.end(), [](const JournalFile& file) {
        return !file.named() || IsRecordedFile(file.finalPath, file.check);
    });
    if (complete) {
        return true;
    }
    for (const JournalFile& file : files) {
        if (file.named() && IsRecordedFile(file.finalPath, file.check) &&
            RemoveName(file.finalPath)) {
            static_cast<void>(SyncFolder(FolderOfPath(file.finalPath)));
        }
    }
    return false;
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
    if (m_recordsHeld) {
        return false;
    }
    StoreWrites writes;
    for (const JournalEntry& row : rows) {
        AddJournalRow(writes, row);
    }
    AddNamedThrough(writes);
    if (!Key().Commit(writes)) {
        return false;
    }
    NoteNamedThroughWritten();
    m_rowsAdded = m_rowsAdded || !rows.empty();
    return true;
}

void RetrievalJournal::AddNamedThrough(StoreWrites& writes) const {
    if (m_namedThroughDue > m_namedThrough && !m_recordsHeld) {
        writes.SetDword(kNamedThroughValueName, m_namedThroughDue);
    }
}

void RetrievalJournal::NoteNamedThroughWritten() {
    m_namedThrough = std::max(m_namedThrough, m_namedThroughDue);
}

bool RetrievalJournal::MarkNamedThrough() {
    if (m_recordsHeld) {
        return false;
    }
    if (m_namedThroughDue <= m_namedThrough) {
        return true;
    }
    StoreWrites writes;
    AddNamedThrough(writes);
    if (!Key().Commit(writes)) {
        return false;
    }
    NoteNamedThroughWritten();
    return true;
}

bool RetrievalJournal::Forget(const std::vector<std::string>& ids) {
    if (ids.empty()) {
        return true;
    }
    StoreWrites writes;
    for (const std::string& id : ids) {
        AddJournalRowRemoval(writes, id);
    }
    return Key().Commit(writes);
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
    AddNamedThrough(writes);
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
    NoteNamedThroughWritten();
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
