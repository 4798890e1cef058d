#include "session/Retrieval.h"

#include "platform/PartialFile.h"
#include "platform/ProgramStart.h"
#include "platform/RegistryStore.h"
#include "session/UidlStore.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

namespace quillon {

// A group then also ends by its age: with the file work beside the connection nothing waits for
// it, and the deletions of a slow connection's messages need not wait for a full group. One group
// waits for the committer while it commits another, so at most three hold open files.
void Retrieval::UseWorkerThread(std::function<void()> onNews) {
    m_groupsAgeLimited = true;
    if (m_group) {
        m_group->LimitAge(true);
    }
    m_commits.LimitWaitingJobs(1);
    m_commits.StartThread(onNews);
    m_work.StartThread(std::move(onNews));
}

void Retrieval::Drain() {
    m_work.Drain();
    m_commits.Drain();
}

void Retrieval::ToCommits(std::function<void()> job) {
    m_commits.Post(std::move(job));
}

namespace {

std::atomic<bool> g_unnamedAllowed{true};

// Files are made without a name when every folder the check may save into allows it; a check
// makes all its files alike, so a group is committed one way.
bool SavesUnnamed(const SettingsRecord& settings) {
    const std::set<std::string> folders = SavingFolders(settings);
    return g_unnamedAllowed.load() && !folders.empty() &&
           std::all_of(folders.begin(), folders.end(), FolderTakesUnnamedFiles);
}

} // namespace

bool Retrieval::AllowUnnamedFiles(bool allowed) {
    return g_unnamedAllowed.exchange(allowed);
}

StoreRead Retrieval::Prepare(SettingsRecord& settings) {
    Drain();
    StoreRead read = m_journal.Load();
    if (read.outcome != StoreReadOutcome::Unusable) {
        m_journal.FinishLeftovers(settings);
    }
    m_deletions.clear();
    m_namingStale = true;
    return read;
}

void Retrieval::SetObserver(CheckObserver* observer) {
    m_observer = observer;
}

// The file work names files with the numbers of the settings as they were at the check's first
// message, and tells which it used up. How the check makes its files is chosen then too, on the
// writer's side, so that a check with nothing new never looks at the folders.
void Retrieval::BeginMessage(const SettingsRecord& settings, std::string id, int32_t number) {
    if (m_namingStale) {
        m_namingStale = false;
        m_work.Post([this, naming = settings] {
            m_writerNaming = naming;
            m_files.UseUnnamedFiles(SavesUnnamed(naming));
            ToCommits([this, naming] { m_naming = naming; });
        });
    }
    m_unstuffer.Reset();
    m_message.Begin();
    m_out.clear();
    m_planWaiting = false;
    m_pieceWaiting = false;
    m_receiving = true;
    m_id = std::move(id);
    m_number = number;
}

std::size_t Retrieval::Feed(const SettingsRecord& settings, std::string_view received,
                            bool& ended) {
    m_piece.clear();
    const std::size_t used = m_unstuffer.Feed(received, m_piece);
    ended = m_unstuffer.Done();
    if (m_piece.empty()) {
        return used;
    }
    const bool planMade = m_message.Take(settings, m_piece, m_out);
    if (ended) { // the end hands over the rest, in one piece with the message's end
        m_planWaiting = m_planWaiting || planMade;
        m_pieceWaiting = true;
    } else {
        HandOver(planMade, [this] { Observer().OnStage(CheckStage::PieceWritten); });
    }
    return used;
}

// Should the mark not be written, the check goes on: a partial file it leaves behind then stays
// until a later check finds the store marked, and holds nothing that is not retrieved again.
void Retrieval::HandOver(bool planMade, std::function<void()> then) {
    std::optional<MessagePlan> plan;
    if (planMade) {
        plan = m_message.plan();
    }
    const std::size_t bytes = m_out.size();
    m_work.Post(
        [this, plan = std::move(plan), out = std::move(m_out), then = std::move(then)]() mutable {
            if (plan) {
                if (!m_files.unnamed()) {
                    // The mark is in the store before a partial file is.
                    ToCommits([this] { m_journal.MarkPartials(); });
                    m_commits.Drain();
                }
                OpenFiles(std::move(*plan));
            }
            m_files.Write(out);
            if (then) {
                then();
            }
        },
        bytes);
    m_out.clear();
}

void Retrieval::EndMessage(const SettingsRecord& settings) {
    m_receiving = false;
    const bool planMade = m_message.Finish(settings, m_out) || m_planWaiting;
    Ending ending{std::move(m_id), m_number,
                  m_message.plan().deleteRequested || settings.removeAfterRetrieval != 0,
                  m_message.bytes(), m_message.subject()};
    HandOver(planMade, [this, ending = std::move(ending), piece = m_pieceWaiting] {
        if (piece) {
            Observer().OnStage(CheckStage::PieceWritten);
        }
        StageMessage(ending);
    });
    ++m_unsettled;
}

void Retrieval::OpenFiles(MessagePlan plan) {
    m_files.Open(std::move(plan));
}

void Retrieval::StageMessage(const Ending& ending) {
    StagedMessage staged;
    if (!m_files.Finish(staged)) {
        ToCommits([this] { m_journal.NotePartialsLeft(); });
        TellFailure({SavingFailure::Kind::NotWritten, {ending.id}, m_files.failure()}, 1);
        return;
    }
    staged.id = ending.id;
    staged.number = ending.number;
    staged.remove = ending.remove;
    staged.bytes = ending.bytes;
    staged.subject = ending.subject;
    if (m_files.unnamed() && !CommitGroup::NameAhead(m_writerNaming, staged)) {
        TellFailure({SavingFailure::Kind::NotWritten,
                     {ending.id},
                     staged.files.front().file.folder() + ": " + std::strerror(errno)},
                    1);
        return;
    }
    if (!m_group) {
        m_group = NewGroup();
    }
    m_group->Add(std::move(staged));
    Observer().OnStage(CheckStage::MessageStaged);
    if (m_group->IsFull()) {
        CommitGroupNow();
    }
}

void Retrieval::CommitStaged() {
    m_work.Post([this] { CommitGroupNow(); });
}

// Groups are committed in the order they were filled; the committer makes each durable itself,
// so that the store's commit does not wait behind the next group's flushes.
void Retrieval::CommitGroupNow() {
    if (!m_group || m_group->empty()) {
        return;
    }
    std::shared_ptr<CommitGroup> group = std::move(m_group);
    m_group = NewGroup();
    ToCommits([this, group] {
        Commit(*group);
        KeepSpare(group);
    });
}

std::shared_ptr<CommitGroup> Retrieval::NewGroup() {
    std::shared_ptr<CommitGroup> group;
    {
        const std::lock_guard guard(m_spareLock);
        if (!m_spare.empty()) {
            group = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    if (!group) {
        group = std::make_shared<CommitGroup>();
    }
    group->LimitAge(m_groupsAgeLimited);
    return group;
}

void Retrieval::KeepSpare(std::shared_ptr<CommitGroup> group) {
    const std::lock_guard guard(m_spareLock);
    m_spare.push_back(std::move(group));
}

void Retrieval::Commit(CommitGroup& group) {
    if (group.empty()) {
        return;
    }
    const std::size_t settled = group.size();
    CommitGroup::Outcome outcome = group.Commit(m_naming, m_journal, Observer());
    if (!outcome.committed) {
        m_journal.NotePartialsLeft();
        TellFailure({SavingFailure::Kind::NotRecorded, std::move(outcome.ids), {}}, settled);
        return;
    }
    if (!outcome.unsaved.empty()) {
        TellFailure({SavingFailure::Kind::NotWritten, std::move(outcome.unsaved),
                     std::move(outcome.unsavedWhere)},
                    0); // the group's news below settles its messages
    }
    Tell({std::nullopt, std::move(outcome.deletions), std::move(outcome.programs),
          std::move(outcome.savedSubjects), m_naming.nextFileNumber, settled});
}

void Retrieval::TellFailure(SavingFailure failure, std::size_t settled) {
    Tell({std::move(failure), {}, {}, {}, std::nullopt, settled});
}

void Retrieval::Tell(News news) {
    {
        const std::lock_guard guard(m_newsLock);
        m_news.push_back(std::move(news));
    }
    m_work.Tell();
}

std::vector<SavingFailure> Retrieval::TakeNews(SettingsRecord& settings) {
    std::vector<News> news;
    {
        const std::lock_guard guard(m_newsLock);
        news.swap(m_news);
    }
    std::vector<SavingFailure> failures;
    for (News& each : news) {
        m_unsettled -= std::min(m_unsettled, each.settled);
        if (each.failure) {
            failures.push_back(std::move(*each.failure));
        }
        if (each.nextFileNumber) {
            settings.nextFileNumber = *each.nextFileNumber;
        }
        m_deletions.insert(m_deletions.end(), each.deletions.begin(), each.deletions.end());
        for (const ProgramStartWords& words : each.programs) {
            StartProgram(words);
        }
        for (const std::string& subject : each.savedSubjects) {
            Observer().OnMessageSaved(subject);
        }
    }
    return failures;
}

std::optional<int32_t> Retrieval::NextDeletion() {
    if (m_deletions.empty()) {
        return std::nullopt;
    }
    const int32_t number = m_deletions.front();
    m_deletions.pop_front();
    return number;
}

void Retrieval::Abandon() {
    if (m_receiving) {
        m_out.clear();
        m_work.Post([this] {
            m_files.Discard();
            ToCommits([this] { m_journal.NotePartialsLeft(); });
        });
        m_receiving = false;
    }
    CommitStaged();
    Drain();
    m_deletions.clear();
    const std::lock_guard guard(m_newsLock);
    for (News& news : m_news) {
        news.deletions.clear();
    }
}

bool Retrieval::StoreIds(std::string_view listing, bool removalsUnconfirmed) {
    Drain();
    if (removalsUnconfirmed) {
        m_journal.KeepRemovals();
    }
    StoreWrites writes;
    writes.SetValue(kUidlValueName, kRegBinary, listing);
    return m_journal.CommitEmptying(std::move(writes));
}

} // namespace quillon
