#include "session/RetrievalMachine.h"

#include "session/Capabilities.h"
#include "settings/NumberText.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace quillon {

void RetrievalMachine::Reset() {
    m_state = RetrievalState::AwaitLogin;
    m_failed = false;
    m_messageCount = 0;
    m_retrievedCount = 0;
    m_startedCount = 0;
    m_pipelining = false;
    m_bodyBytes = 0;
    m_asked.clear();
    // A listing left by a check that failed must not become the store of a later check that
    // receives none (no messages): it could hold ids of messages never retrieved.
    DiscardListing();
    m_unsavedIds.clear();
    m_deleSent = false;
    m_removalsUnconfirmed = false;
    m_retrieval.Abandon(); // nothing of an earlier check is left to send
    TakeSavingNews();
    m_unsavedIds.clear();
}

void RetrievalMachine::QuitRefused(CheckOutcome outcome, std::string cause) {
    CatchUp();
    m_owner.NoteFailure(outcome, std::move(cause));
    SendQuit(true);
}

void RetrievalMachine::OnServerClosed() {
    if (m_state == RetrievalState::Finished) {
        return; // the check has ended already, and ends only once
    }
    // Only a QUIT already sent carries a verdict; a close at any other point fails the check.
    const bool quitting = m_state == RetrievalState::AwaitQuitReply;
    CatchUp();
    if (!quitting) {
        m_owner.NoteFailure(CheckOutcome::ServerSilent, "the server closed the connection");
    }
    // A close before the reply to QUIT may have come before the server carried it out.
    m_removalsUnconfirmed = m_removalsUnconfirmed || (quitting && m_deleSent);
    EndHere(quitting ? m_failed : true);
}

// The document reports the end of this check itself, so a lack of memory only stops the machine.
void RetrievalMachine::Abandon() {
    if (m_state == RetrievalState::Finished) {
        return;
    }
    m_state = RetrievalState::Finished;
    m_conversation.buffer().Clear();
    try {
        m_retrieval.Abandon();
        TakeSavingNews();
    } catch (const std::bad_alloc&) {
        // What could not be committed is finished or removed before the next check connects.
        return;
    }
}

void RetrievalMachine::EndAtOnce(CheckOutcome outcome, std::string cause) {
    CatchUp();
    m_owner.NoteFailure(outcome, std::move(cause));
    EndHere(true);
}

void RetrievalMachine::EndHere(bool failed) {
    m_state = RetrievalState::Finished;
    m_retrieval.Abandon();
    TakeSavingNews();
    m_owner.CloseConnection();
    m_conversation.buffer().Clear();
    FinishCheck(failed);
}

void RetrievalMachine::Step() {
    switch (m_state) {
    case RetrievalState::AwaitLogin:
        return; // the login machine has the conversation
    case RetrievalState::AwaitStatReply:
        return OnSingleLineReply([this](const Reply& reply) { StepStatReply(reply); });
    case RetrievalState::AwaitUidlReply:
        return OnSingleLineReply([this](const Reply&) {
            m_state = RetrievalState::AwaitUidlListing;
            StepUidlListing();
        });
    case RetrievalState::AwaitUidlListing:
        return StepUidlListing();
    case RetrievalState::AwaitCapaReply:
        return StepCapaReply();
    case RetrievalState::AwaitCapaListing:
        return StepCapaListing();
    case RetrievalState::AwaitRetrReply:
        return StepRetrReply();
    case RetrievalState::AwaitMessage:
        return StepMessage();
    case RetrievalState::AwaitDeleReply:
        return OnSingleLineReply([this](const Reply&) {
            Answered();
            Proceed();
        });
    case RetrievalState::AwaitSaving:
        return; // nothing is asked: whatever came waits in the buffer
    case RetrievalState::AwaitQuitReply:
        return StepQuitReply();
    case RetrievalState::Finished:
        return;
    }
}

template <class OnOk> void RetrievalMachine::OnSingleLineReply(OnOk onOk) {
    m_conversation.OnReply(onOk, [this](const Reply& reply) {
        QuitRefused(CheckOutcome::ProtocolBroken, m_conversation.RefusalCause(reply));
    });
}

// The count follows "+OK" and one more character. It is read from the reply line itself, not
// from any lines of other text that came before it.
void RetrievalMachine::StepStatReply(const Reply& reply) {
    const std::string_view line = reply.line();
    m_messageCount = line.size() >= 4 ? ReadDecimalNumber(line.substr(4)) : 0;
    if (m_messageCount > 0) {
        // The listing is usually about as long as the stored one: room made for it at once
        // spares the copies of a buffer that doubles as it arrives.
        m_conversation.buffer().Reserve(m_storedList.size() + m_storedList.size() / 16);
        Send("UIDL\r\n", RetrievalState::AwaitUidlReply);
    } else {
        SendQuit(false);
    }
}

void RetrievalMachine::StepUidlListing() {
    std::string listing;
    if (m_conversation.TakeListing(listing)) {
        StartRetrieving(std::move(listing));
    }
}

// A server that does not know CAPA says so with "-ERR": the check goes on one command at a time.
void RetrievalMachine::StepCapaReply() {
    m_conversation.OnReply(
        [this](const Reply&) {
            m_state = RetrievalState::AwaitCapaListing;
            StepCapaListing();
        },
        [this](const Reply&) { Proceed(); });
}

void RetrievalMachine::StepCapaListing() {
    std::string capabilities;
    if (m_conversation.TakeCapabilities(capabilities)) {
        m_pipelining = OffersPipelining(capabilities);
        m_conversation.SetWindow(m_pipelining ? kPipelineWindow : 1);
        Proceed();
    }
}

void RetrievalMachine::StepRetrReply() {
    OnSingleLineReply([this](const Reply&) {
        const Asked& retr = m_asked.front();
        m_retrieval.BeginMessage(m_owner.Settings(), std::string(retr.id), retr.number);
        m_owner.NoteProgress(++m_startedCount, m_listing.newCount());
        m_state = RetrievalState::AwaitMessage;
        StepMessage();
    });
}

void RetrievalMachine::StepMessage() {
    ReceiveBuffer& buffer = m_conversation.buffer();
    bool ended = false;
    const std::size_t used = m_retrieval.Feed(m_owner.Settings(), buffer.data(), ended);
    m_bodyBytes += used;
    buffer.Drop(used);
    if (ended) {
        EndOfMessage();
    }
}

// A message that could not be saved is never deleted from the server and its id does not enter
// the store, so the next check retrieves it again. The group is committed once the last message
// has arrived, or when it is full.
void RetrievalMachine::EndOfMessage() {
    Answered();
    ++m_retrievedCount;
    m_retrieval.EndMessage(m_owner.Settings());
    if (m_next.id.empty() && !RetrUnanswered()) {
        m_retrieval.CommitStaged();
    }
    AdjustWindow();
    TakeSavingNews();
    Proceed();
}

void RetrievalMachine::AdjustWindow() {
    if (!m_pipelining || m_retrievedCount <= 0) {
        return;
    }
    const uint64_t average = std::max<uint64_t>(1, m_bodyBytes / uint64_t(m_retrievedCount));
    m_conversation.SetWindow(static_cast<std::size_t>(
        std::clamp<uint64_t>(kBytesAhead / average, kFewestAhead, kMostAhead)));
}

void RetrievalMachine::OnSavingNews() {
    switch (m_state) {
    case RetrievalState::AwaitMessage:
        TakeSavingNews();
        return SendDue(); // the message's body goes on arriving
    case RetrievalState::AwaitRetrReply:
    case RetrievalState::AwaitDeleReply:
    case RetrievalState::AwaitSaving:
        TakeSavingNews();
        return Proceed();
    case RetrievalState::AwaitLogin:
    case RetrievalState::AwaitStatReply:
    case RetrievalState::AwaitUidlReply:
    case RetrievalState::AwaitUidlListing:
    case RetrievalState::AwaitCapaReply:
    case RetrievalState::AwaitCapaListing:
    case RetrievalState::AwaitQuitReply:
    case RetrievalState::Finished:
        return TakeSavingNews();
    }
}

void RetrievalMachine::TakeSavingNews() {
    for (SavingFailure& failure : m_retrieval.TakeNews(m_owner.Settings())) {
        switch (failure.kind) {
        case SavingFailure::Kind::NotWritten:
            m_owner.NoteFailure(CheckOutcome::SaveFailed,
                                "a message could not be saved in " + failure.where);
            break;
        case SavingFailure::Kind::NotRecorded:
            m_owner.NoteFailure(CheckOutcome::SaveFailed, "the saved messages could not be "
                                                          "recorded in the settings store");
            break;
        }
        for (std::string& id : failure.ids) {
            m_unsavedIds.insert(std::move(id));
        }
    }
}

void RetrievalMachine::CatchUp() {
    m_retrieval.Drain();
    TakeSavingNews();
}

// Any data ends the conversation. A refusal matters only when deletions were asked for: the
// server then did not carry them out, and the check must not look like a plain success.
void RetrievalMachine::StepQuitReply() {
    Reply reply;
    if (m_conversation.buffer().ClassifyReply(reply) == ReplyKind::Err && m_deleSent && !m_failed) {
        m_owner.NoteRemovalRefused(m_conversation.RefusalCause(reply));
        m_removalsUnconfirmed = true;
    }
    if (m_observer != nullptr) {
        m_observer->OnStage(CheckStage::QuitAcknowledged);
    }
    m_state = RetrievalState::Finished;
    m_owner.CloseConnection();
    m_conversation.buffer().Clear();
    FinishCheck(m_failed);
}

void RetrievalMachine::Send(std::string_view command, RetrievalState next) {
    m_state = next;
    m_conversation.Send(command);
}

// Every message staged is committed first. A DELE only ever went out for a message that was
// committed, that is on stable storage and in the journal, so the deletions that QUIT makes the
// server carry out cannot lose a message.
void RetrievalMachine::SendQuit(bool markFailed) {
    if (markFailed) {
        m_failed = true;
    }
    m_retrieval.CommitStaged();
    CatchUp();
    // After a refusal, replies to commands sent ahead may still come: the first data after QUIT
    // ends the conversation all the same.
    m_asked.clear();
    Send("QUIT\r\n", RetrievalState::AwaitQuitReply);
}

// With one new message there is nothing to send ahead, so CAPA would only cost a round trip.
void RetrievalMachine::StartRetrieving(std::string listing) {
    m_listing.Take(std::move(listing), m_storedList, m_retrieval.journal());
    for (const int32_t number : m_listing.JournaledDeletions(m_retrieval.journal())) {
        m_retrieval.QueueDeletion(number);
    }
    m_next = m_listing.NextNew();
    if (m_listing.newCount() > 1) {
        Send("CAPA\r\n", RetrievalState::AwaitCapaReply);
    } else {
        Proceed();
    }
}

void RetrievalMachine::Proceed() {
    SendDue();
    if (!m_asked.empty()) {
        AwaitOldest();
    } else if (m_retrieval.Settling()) {
        m_state = RetrievalState::AwaitSaving; // the news brings the DELEs, or QUIT
    } else {
        SendQuit(false);
    }
}

void RetrievalMachine::SendDue() {
    while (m_asked.size() < m_conversation.window()) {
        if (const std::optional<int32_t> deletion = m_retrieval.NextDeletion()) {
            m_deleSent = true;
            Ask(RetrievalState::AwaitDeleReply, "DELE", *deletion, {});
        } else if (!m_next.id.empty()) {
            Ask(RetrievalState::AwaitRetrReply, "RETR", m_next.number, m_next.id);
            m_next = m_listing.NextNew();
        } else {
            break;
        }
    }
}

// Message numbers go out as unsigned decimals of their 32 bits.
void RetrievalMachine::Ask(RetrievalState awaits, const char* verb, int32_t number,
                           std::string_view id) {
    char command[32];
    std::snprintf(command, sizeof command, "%s %u\r\n", verb, static_cast<uint32_t>(number));
    m_asked.push_back({awaits, number, id});
    m_conversation.Send(command);
}

RetrievalMachine::Asked RetrievalMachine::Answered() {
    const Asked oldest = m_asked.front();
    m_asked.pop_front();
    return oldest;
}

void RetrievalMachine::AwaitOldest() {
    m_state = m_asked.front().awaits;
    m_conversation.ExpectReplyTo(m_state == RetrievalState::AwaitRetrReply ? "RETR" : "DELE");
}

bool RetrievalMachine::RetrUnanswered() const {
    return std::ranges::any_of(
        m_asked, [](const Asked& asked) { return asked.awaits == RetrievalState::AwaitRetrReply; });
}

// The store is written before the check is reported, while this copy still holds the check's
// lock; the same transaction empties the journal. A check that received no listing (an empty
// mailbox) stores an empty store.
void RetrievalMachine::FinishCheck(bool failed) {
    if (!failed) {
        // A store of many ids is not written again unchanged: that would cost a write and a sync
        // for nothing. The store holds m_storedList since it was read at the start of the check.
        // Comparing first spares a second copy of a long listing when nothing is new.
        const bool unchanged = m_listing.received() && !m_storeBehind &&
                               m_retrieval.journal().EmptyingChangesNothing() &&
                               m_listing.StoreTextIs(m_unsavedIds, m_storedList);
        if (!unchanged) {
            m_storedList = m_listing.received() ? m_listing.StoreText(m_unsavedIds) : std::string();
            m_storeBehind = !m_retrieval.StoreIds(m_storedList, m_removalsUnconfirmed);
        }
        if (m_observer != nullptr) {
            m_observer->OnStage(CheckStage::StoreWritten);
        }
    }
    DiscardListing();
    const bool allSaved = m_unsavedIds.empty();
    m_unsavedIds.clear();
    m_owner.EndCheck(!failed && allSaved, m_retrievedCount);
}

void RetrievalMachine::DiscardListing() {
    m_asked.clear(); // their ids point into the listing
    m_next = {};
    m_listing.Clear();
}

} // namespace quillon
