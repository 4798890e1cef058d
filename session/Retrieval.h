// What becomes of the messages of one check. Each message is un-stuffed as it arrives and its
// filters decide its files; the file work (FileWork: at once, or on a worker thread) writes them
// under partial names, stages the message, and commits staged messages in groups (durable,
// journaled, named). What the file work made of them comes back as news: messages that could
// not be saved, the deletions of committed messages, the programs to start on their files. A
// message is deleted from the server only once it is committed. A check that ends early commits
// what was staged and removes the files of the message that did not arrive whole, so nothing is
// lost and nothing is saved twice.
#pragma once

#include "platform/Store.h"
#include "session/CheckObserver.h"
#include "session/CommitGroup.h"
#include "session/FileWork.h"
#include "session/IncomingMessage.h"
#include "session/MessageFiles.h"
#include "session/RetrievalJournal.h"
#include "session/Unstuffer.h"
#include "settings/SettingsRecord.h"
#include "settings/SettingsStorage.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// Messages that could not be saved, as the news tells them.
struct SavingFailure {
    enum class Kind {
        NotWritten,  // a file of the message could not be made or written (`where` says why)
        NotRecorded, // the group could not be made durable or journaled
    };
    Kind kind = Kind::NotWritten;
    std::vector<std::string> ids;
    std::string where; // the folder or the file, and the system's reason
};

class Retrieval {
public:
    // Keeps the journal in `store`, which outlives the retrieval.
    explicit Retrieval(const Store& store) : m_journal(store) {}

    // From now on the file work runs on two threads of its own: one writes the files, the other
    // commits the full groups they hand it, so the next group is written while one is made
    // durable, recorded and named. `onNews` runs on this thread, from its event loop, when
    // there is news to take (TakeNews).
    void UseWorkerThread(std::function<void()> onNews);

    // Reads the journal and finishes what an earlier check left (see RetrievalJournal).
    StoreRead Prepare(SettingsRecord& settings);
    // Whether files may be made without a name where the folders allow it (the default), or
    // always under partial names, as a test of that way needs. Returns the choice it replaces.
    static bool AllowUnnamedFiles(bool allowed);
    void SetObserver(CheckObserver* observer);

    const RetrievalJournal& journal() const { return m_journal; }
    // DELE for a message the journal holds and asks to delete, without retrieving it again: an
    // earlier check committed it but ended before the server carried out the deletion.
    void QueueDeletion(int32_t number) { m_deletions.push_back(number); }

    // The body of a RETR reply begins.
    void BeginMessage(const SettingsRecord& settings, std::string id, int32_t number);
    // Takes received bytes of the body; returns how many belong to it (fewer when its terminating
    // line ended inside them). `ended` tells whether the message has arrived whole.
    std::size_t Feed(const SettingsRecord& settings, std::string_view received, bool& ended);
    // The message arrived whole: handed on to be staged; whether it could be is news.
    void EndMessage(const SettingsRecord& settings);

    // The staged messages are to be committed now.
    void CommitStaged();
    // Messages were handed on whose news has not been taken yet.
    bool Settling() const { return m_unsettled > 0; }
    // Waits until the file work has done everything handed to it.
    void Drain();
    // Takes the news: the deletions of committed messages join the queue, the programs on their
    // files start, the observer hears of each message saved, `settings` takes the file numbers
    // used up; returns the failures, in order.
    std::vector<SavingFailure> TakeNews(SettingsRecord& settings);
    // The next DELE to send, if any.
    std::optional<int32_t> NextDeletion();
    // The check ends before its end: what was staged is committed, the message that did not
    // arrive whole is thrown away, and no deletion is sent any more. The news is then waiting.
    void Abandon();

    // Writes the stored ids and empties the journal, in one transaction. Rows whose files could
    // not all be named stay; so do the rows that ask for deletion when the server may not have
    // removed anything (QUIT refused or not answered after DELE): the next check deletes those
    // messages that are still listed, without retrieving them again.
    [[nodiscard]] bool StoreIds(std::string_view listing, bool removalsUnconfirmed);

private:
    // What the file work tells: one failure or one committed group.
    struct News {
        std::optional<SavingFailure> failure;
        std::vector<int32_t> deletions;
        std::vector<ProgramStartWords> programs;
        std::vector<std::string> savedSubjects;
        std::optional<uint32_t> nextFileNumber;
        std::size_t settled = 0; // messages it settles
    };
    // What the file work needs to finish a message.
    struct Ending {
        std::string id;
        int32_t number = 0;
        bool remove = false;
        uint64_t bytes = 0;
        std::string subject;
    };

    CheckObserver& Observer() { return m_observer ? *m_observer : m_noObserver; }
    // Hands the bytes waiting in m_out, and the plan when it was just made, to the file work.
    void HandOver(bool planMade, std::function<void()> then);

    // The writing side of the file work.
    void OpenFiles(MessagePlan plan);
    void StageMessage(const Ending& ending);
    // The filling group goes to be committed; a new one fills.
    void CommitGroupNow();
    // Runs `job` on the committing side, after what was handed there before.
    void ToCommits(std::function<void()> job);

    // The committing side.
    void Commit(CommitGroup& group);
    void Tell(News news);
    // News of messages that could not be saved; `settled` of them are settled by it.
    void TellFailure(SavingFailure failure, std::size_t settled);
    std::shared_ptr<CommitGroup> NewGroup();
    void KeepSpare(std::shared_ptr<CommitGroup> group);

    // The connection's side.
    Unstuffer m_unstuffer;
    IncomingMessage m_message;
    bool m_receiving = false; // a message body is arriving
    std::string m_id;
    int32_t m_number = 0;
    std::string m_piece;         // un-stuffed bytes of one read
    std::string m_out;           // bytes for the files, not handed over yet
    bool m_planWaiting = false;  // the plan was made, and m_out waits for the message's end
    bool m_pieceWaiting = false; // bytes of the last read wait for the message's end
    std::size_t m_unsettled = 0;
    bool m_namingStale = true; // the file work's naming does not know the settings yet
    std::deque<int32_t> m_deletions;

    // The writing side: touched only by its jobs, and by Prepare and StoreIds while nothing is
    // handed over.
    MessageFiles m_files;
    std::shared_ptr<CommitGroup> m_group; // the group that messages join
    SettingsRecord m_writerNaming;        // the numbers the names of files without a name take
    bool m_groupsAgeLimited = false;
    // The committing side, likewise: touched by its jobs.
    SettingsRecord m_naming; // the file numbers and suffix the names take
    RetrievalJournal m_journal;
    CheckObserver* m_observer = nullptr;
    CheckObserver m_noObserver;

    // Groups committed, kept for the next ones to fill (each keeps its ring of flushes).
    std::mutex m_spareLock;
    std::vector<std::shared_ptr<CommitGroup>> m_spare; // guarded by m_spareLock

    std::mutex m_newsLock;
    std::vector<News> m_news; // guarded by m_newsLock

    // Last, writing after committing: the writer's thread ends first (its jobs hand groups to the
    // committer), then the committer's, before the rest goes.
    FileWork m_commits;
    FileWork m_work;
};

} // namespace quillon
