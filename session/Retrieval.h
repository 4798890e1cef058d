// What becomes of the messages of one check. Each message is un-stuffed and written to its
// partial files as it arrives; a message that arrived whole is staged; staged messages are
// committed in groups (durable, journaled, named); a message is deleted from the server only once
// it is committed. A check that ends early commits what was staged and removes the files of the
// message that did not arrive whole, so nothing is lost and nothing is saved twice.
#pragma once

#include "platform/Store.h"
#include "session/CheckObserver.h"
#include "session/CommitGroup.h"
#include "session/IncomingMessage.h"
#include "session/RetrievalJournal.h"
#include "session/Unstuffer.h"
#include "settings/SettingsRecord.h"
#include "settings/SettingsStorage.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class Retrieval {
public:
    // Keeps the journal in `store`, which outlives the retrieval.
    explicit Retrieval(const Store& store) : m_journal(store) {}

    // Reads the journal and finishes what an earlier check left (see RetrievalJournal).
    StoreRead Prepare(SettingsRecord& settings);
    void SetObserver(CheckObserver* observer);

    const RetrievalJournal& journal() const { return m_journal; }
    // DELE for a message the journal holds and asks to delete, without retrieving it again: an
    // earlier check committed it but ended before the server carried out the deletion.
    void QueueDeletion(int32_t number) { m_deletions.push_back(number); }

    // The body of a RETR reply begins.
    void BeginMessage(std::string id, int32_t number);
    // Takes received bytes of the body; returns how many belong to it (fewer when its terminating
    // line ended inside them). `ended` tells whether the message has arrived whole.
    std::size_t Feed(const SettingsRecord& settings, std::string_view received, bool& ended);
    // The message arrived whole: staged, or false when it could not be saved (saveFailure()).
    bool EndMessage(const SettingsRecord& settings);
    // Why the last message could not be saved: where, and the system's reason.
    std::string saveFailure() const {
        return "a message could not be saved in " + m_message.failure();
    }

    bool GroupFull() const { return m_group.IsFull(); }
    // Commits the staged messages, which queues the deletions they ask for; returns the ids of
    // messages that could not be committed (they count as not saved).
    std::vector<std::string> Commit(SettingsRecord& settings);
    // The next DELE to send, if any.
    std::optional<int32_t> NextDeletion();
    // The check ends before its end: what was staged is committed, the message that did not
    // arrive whole is thrown away, and no deletion is sent any more.
    void Abandon(SettingsRecord& settings);

    // Writes the stored ids and empties the journal, in one transaction. Rows whose files could
    // not all be named stay; so do the rows that ask for deletion when the server may not have
    // removed anything (QUIT refused or not answered after DELE): the next check deletes those
    // messages that are still listed, without retrieving them again.
    [[nodiscard]] bool StoreIds(std::string_view listing, bool removalsUnconfirmed);

private:
    CheckObserver& Observer() { return m_observer ? *m_observer : m_noObserver; }

    Unstuffer m_unstuffer;
    IncomingMessage m_message;
    bool m_receiving = false; // a message body is arriving
    std::string m_id;
    int32_t m_number = 0;
    std::string m_piece; // un-stuffed bytes of one read
    CommitGroup m_group;
    RetrievalJournal m_journal;
    std::deque<int32_t> m_deletions;
    CheckObserver* m_observer = nullptr;
    CheckObserver m_noObserver;
};

} // namespace quillon
