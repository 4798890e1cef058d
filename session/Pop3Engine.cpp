#include "session/Pop3Engine.h"

#include "session/Capabilities.h"
#include "session/SecurityFailure.h"
#include "settings/NumberText.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace quillon {

namespace {

constexpr const char* kLineTooLongCause = "the server sent a line longer than 64 KiB";
constexpr const char* kReplyTooLongCause = "the server sent a reply longer than 64 KiB";
constexpr const char* kNoMemoryCause = "there was not enough memory to go on";

// The longest line of a text, CR LF not counted.
std::size_t LongestLine(std::string_view text) {
    std::size_t longest = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find("\r\n"), text.size());
        longest = std::max(longest, end);
        text.remove_prefix(std::min(end + 2, text.size()));
    }
    return longest;
}

} // namespace

Pop3Engine::Pop3Engine(Pop3Session& owner, const Store& store)
    : m_owner(owner), m_store(store), m_retrieval(store) {
    m_firstLoad = LoadUidlStore(m_store, m_storedList);
}

// Reading a store too large for the memory left fails this check, not the program.
StoreRead Pop3Engine::PrepareCheck() {
    try {
        StoreRead read = ReloadStoredIds();
        if (read.outcome == StoreReadOutcome::Unusable) {
            return read;
        }
        return m_retrieval.Prepare(m_owner.Settings());
    } catch (const std::bad_alloc&) {
        return {StoreReadOutcome::Unusable, false, m_store.path(), kNoMemoryCause};
    }
}

void Pop3Engine::SetObserver(CheckObserver* observer) {
    m_observer = observer;
    m_retrieval.SetObserver(observer);
}

StoreRead Pop3Engine::ReloadStoredIds() {
    if (m_storeBehind) {
        return {StoreReadOutcome::Loaded, false, {}, {}};
    }
    return LoadUidlStore(m_store, m_storedList);
}

void Pop3Engine::Reset() {
    m_protocolState = Pop3State::AwaitGreeting;
    m_failed = false;
    m_messageCount = 0;
    m_retrievedCount = 0;
    m_startedCount = 0;
    m_window = 1; // until this server names PIPELINING
    m_asked.clear();
    m_receiveBuffer.Clear();
    // A listing left by a check that failed must not become the store of a later check that
    // receives none (no messages): it could hold ids of messages never retrieved.
    DiscardListing();
    m_unsavedIds.clear();
    m_deleSent = false;
    m_removalsUnconfirmed = false;
    m_retrieval.Abandon(m_owner.Settings()); // nothing of an earlier check is left to send
}

// The standard library reports a failed allocation with bad_alloc; the check then ends as failed,
// and the program goes on. Ending the check needs a little memory too: should that fail as well,
// the engine only stops, and the reply time-out closes the connection.
template <class Body> void Pop3Engine::Guarded(Body body) {
    try {
        body();
        return;
    } catch (const std::bad_alloc&) {
        m_receiveBuffer.Clear();
    }
    try {
        EndAtOnce(CheckOutcome::ProtocolBroken, kNoMemoryCause);
    } catch (const std::bad_alloc&) {
        m_protocolState = Pop3State::Finished;
    }
}

void Pop3Engine::ReadAndDispatch() {
    Guarded([this] { ReadInPieces(); });
}

// The connection is read one piece at a time and each piece runs a step, so that a message
// goes to its file as it arrives instead of piling up in the buffer.
void Pop3Engine::ReadInPieces() {
    const auto read = [this](char* buffer, int size) { return m_owner.Receive(buffer, size); };
    bool stepped = false;
    while (m_receiveBuffer.AppendPiece(read) || !stepped) {
        stepped = true;
        if (m_protocolState == Pop3State::Finished) {
            m_receiveBuffer.Clear(); // the check has ended: nothing more is read as a reply
        } else {
            StepWhileAnswered();
        }
    }
}

// Replies to commands sent ahead arrive together: a step that took a reply is followed by the
// next one, until a step waits for more data.
void Pop3Engine::StepWhileAnswered() {
    for (;;) {
        const Pop3State before = m_protocolState;
        const std::size_t waiting = m_receiveBuffer.size();
        RunStep();
        const bool stuck = m_protocolState == before && m_receiveBuffer.size() == waiting;
        if (stuck || m_receiveBuffer.empty() || m_protocolState == Pop3State::Finished) {
            return;
        }
    }
}

void Pop3Engine::OnServerClosed() {
    Guarded([this] {
        if (m_protocolState == Pop3State::Finished) {
            return; // the check has ended already, and ends only once
        }
        // Only a QUIT already sent carries a verdict; a close at any other point fails the check.
        const bool quitting = m_protocolState == Pop3State::AwaitQuitReply;
        if (!quitting) {
            m_owner.NoteFailure(CheckOutcome::ServerSilent, "the server closed the connection");
        }
        // A close before the reply to QUIT may have come before the server carried it out.
        m_removalsUnconfirmed = m_removalsUnconfirmed || (quitting && m_deleSent);
        m_protocolState = Pop3State::Finished;
        m_retrieval.Abandon(m_owner.Settings());
        m_owner.CloseConnection();
        m_receiveBuffer.Clear();
        FinishCheck(quitting ? m_failed : true);
    });
}

// The document reports the end of this check itself, so a lack of memory only stops the engine.
void Pop3Engine::Abandon() {
    if (m_protocolState == Pop3State::Finished) {
        return;
    }
    m_protocolState = Pop3State::Finished;
    m_receiveBuffer.Clear();
    try {
        m_retrieval.Abandon(m_owner.Settings());
    } catch (const std::bad_alloc&) {
        // What could not be committed is finished or removed before the next check connects.
        return;
    }
}

void Pop3Engine::EndAtOnce(CheckOutcome outcome, std::string cause) {
    m_owner.NoteFailure(outcome, std::move(cause));
    m_protocolState = Pop3State::Finished;
    m_retrieval.Abandon(m_owner.Settings());
    m_owner.CloseConnection();
    m_receiveBuffer.Clear();
    FinishCheck(true);
}

void Pop3Engine::RunStep() {
    switch (m_protocolState) {
    case Pop3State::AwaitGreeting:
        return OnSingleLineReply([&](const Reply&) {
            if (m_owner.UsesStls()) {
                Send("STLS\r\n", Pop3State::AwaitStlsReply);
            } else {
                SendUser();
            }
        });
    case Pop3State::AwaitStlsReply:
        return StepStlsReply();
    case Pop3State::AwaitTls:
        // Nothing has been asked since STLS: what arrives before TLS is set up answers nothing.
        m_receiveBuffer.Clear();
        return;
    case Pop3State::AwaitUserReply:
        return OnSingleLineReply([&](const Reply&) {
            Send("PASS " + m_owner.Password() + "\r\n", Pop3State::AwaitPassReply);
        });
    case Pop3State::AwaitPassReply:
        return OnSingleLineReply(
            [&](const Reply&) { Send("STAT\r\n", Pop3State::AwaitStatReply); });
    case Pop3State::AwaitStatReply:
        return OnSingleLineReply([&](const Reply& reply) { StepStatReply(reply); });
    case Pop3State::AwaitUidlReply:
        return OnSingleLineReply([&](const Reply&) {
            m_protocolState = Pop3State::AwaitUidlListing;
            StepUidlListing();
        });
    case Pop3State::AwaitUidlListing:
        return StepUidlListing();
    case Pop3State::AwaitCapaReply:
        return StepCapaReply();
    case Pop3State::AwaitCapaListing:
        return StepCapaListing();
    case Pop3State::AwaitRetrReply:
        return StepRetrReply();
    case Pop3State::AwaitMessage:
        return StepMessage();
    case Pop3State::AwaitDeleReply:
        return OnSingleLineReply([&](const Reply&) {
            Answered();
            Proceed();
        });
    case Pop3State::AwaitQuitReply:
        return StepQuitReply();
    case Pop3State::Finished:
        return;
    }
}

// Takes the reply and runs `onOk` or `onErr` on it; nothing while no reply line is complete. A
// reply that is too long ends the check instead.
template <class OnOk, class OnErr> void Pop3Engine::OnReply(OnOk onOk, OnErr onErr) {
    Reply reply;
    const ReplyKind kind = TakeReply(reply);
    if (EndIfReplyTooLong(kind == ReplyKind::None ? nullptr : &reply)) {
        return;
    }
    switch (kind) {
    case ReplyKind::Ok:
        onOk(reply);
        return;
    case ReplyKind::Err:
        onErr(reply);
        return;
    case ReplyKind::None:
        return;
    }
}

// "+OK" runs the state's next move, "-ERR" ends the check as failed.
template <class OnOk> void Pop3Engine::OnSingleLineReply(OnOk onOk) {
    OnReply(onOk, [this](const Reply& reply) {
        NoteRefusal(reply);
        SendQuit(true);
    });
}

// One command at a time, a "+OK" line wins over a "-ERR" line before it, as it always has; with
// commands sent ahead the first reply line is the oldest command's, whichever word it begins with.
ReplyKind Pop3Engine::TakeReply(Reply& reply) {
    return m_window > 1 ? m_receiveBuffer.TakeFirstReply(reply)
                        : m_receiveBuffer.ClassifyReply(reply);
}

// A reply may be kLineLimit bytes and its CR LF. Lines of other text before it are kept with it,
// so they count too: a server that never completes a reply cannot fill memory. Where the pieces
// of the reply were cut makes no difference.
bool Pop3Engine::EndIfReplyTooLong(const Reply* reply) {
    constexpr std::size_t kLongest = kLineLimit + 2;
    const std::size_t size = reply ? reply->text.size() : m_receiveBuffer.size();
    if (size <= kLongest) {
        return false;
    }
    const std::size_t line = reply ? reply->line().size() : m_receiveBuffer.UnendedLineLength();
    EndAtOnce(CheckOutcome::ProtocolBroken,
              line > (reply ? kLongest : kLineLimit) ? kLineTooLongCause : kReplyTooLongCause);
    return true;
}

// After "+OK" nothing more is read in the clear: what came behind the reply is thrown away (a
// man in the middle could have put it there) and the login waits for TLS. A refusal, or a server
// that does not know STLS, ends the attempt before anything of the login is sent.
void Pop3Engine::StepStlsReply() {
    OnReply(
        [this](const Reply&) {
            m_receiveBuffer.Clear();
            m_protocolState = Pop3State::AwaitTls;
            m_owner.StartTls();
        },
        [this](const Reply& reply) {
            m_receiveBuffer.Clear();
            m_protocolState = Pop3State::Finished;
            m_owner.FailSecurity(std::string(kStlsRefusedReason) + ": " + CauseText(reply));
        });
}

void Pop3Engine::OnTlsEstablished() {
    if (m_protocolState == Pop3State::AwaitTls) {
        SendUser();
    }
}

void Pop3Engine::SendUser() {
    Send("USER " + std::string(GetText(m_owner.Settings().userName)) + "\r\n",
         Pop3State::AwaitUserReply);
}

// The count follows "+OK" and one more character. It is read from the reply line itself, not
// from any lines of other text that came before it.
void Pop3Engine::StepStatReply(const Reply& reply) {
    const std::string_view line = reply.line();
    m_messageCount = line.size() >= 4 ? ReadDecimalNumber(line.substr(4)) : 0;
    if (m_messageCount > 0) {
        Send("UIDL\r\n", Pop3State::AwaitUidlReply);
    } else {
        SendQuit(false);
    }
}

// The listing is held whole; each of its lines is bounded like a single-line reply.
void Pop3Engine::StepUidlListing() {
    std::string listing;
    if (!m_receiveBuffer.TakeMultiLineBody(listing)) {
        if (m_receiveBuffer.UnendedLineLength() > kLineLimit) {
            EndAtOnce(CheckOutcome::ProtocolBroken, kLineTooLongCause);
        }
        return;
    }
    if (LongestLine(listing) > kLineLimit) {
        EndAtOnce(CheckOutcome::ProtocolBroken, kLineTooLongCause);
        return;
    }
    StartRetrieving(std::move(listing));
}

// A server that does not know CAPA says so with "-ERR": the check goes on one command at a time.
void Pop3Engine::StepCapaReply() {
    OnReply(
        [this](const Reply&) {
            m_protocolState = Pop3State::AwaitCapaListing;
            StepCapaListing();
        },
        [this](const Reply&) { Proceed(); });
}

// The capabilities are few: a listing of more than kLineLimit bytes ends the check.
void Pop3Engine::StepCapaListing() {
    std::string capabilities;
    const bool whole = m_receiveBuffer.TakeMultiLineBody(capabilities);
    if (whole ? capabilities.size() > kLineLimit : m_receiveBuffer.size() > kLineLimit) {
        EndAtOnce(CheckOutcome::ProtocolBroken, kReplyTooLongCause);
        return;
    }
    if (whole) {
        m_window = OffersPipelining(capabilities) ? kPipelineWindow : 1;
        Proceed();
    }
}

void Pop3Engine::StepRetrReply() {
    OnSingleLineReply([&](const Reply&) {
        const Asked& retr = m_asked.front();
        m_retrieval.BeginMessage(std::string(retr.id), retr.number);
        m_owner.NoteProgress(++m_startedCount, m_listing.newCount());
        m_protocolState = Pop3State::AwaitMessage;
        StepMessage();
    });
}

void Pop3Engine::StepMessage() {
    bool ended = false;
    m_receiveBuffer.Drop(m_retrieval.Feed(m_owner.Settings(), m_receiveBuffer.data(), ended));
    if (ended) {
        EndOfMessage();
    }
}

// A message that could not be saved is never deleted from the server and its id does not enter
// the store, so the next check retrieves it again. The group is committed once the last message
// has arrived, or when it is full.
void Pop3Engine::EndOfMessage() {
    const Asked retr = Answered();
    ++m_retrievedCount;
    if (!m_retrieval.EndMessage(m_owner.Settings())) {
        m_owner.NoteFailure(CheckOutcome::SaveFailed,
                            "a message could not be saved in " + m_retrieval.failedFolder());
        m_unsavedIds.emplace(retr.id);
    }
    const bool lastArrived = m_next.id.empty() && !RetrUnanswered();
    if (lastArrived || m_retrieval.GroupFull()) {
        CommitStaged();
    }
    Proceed();
}

void Pop3Engine::CommitStaged() {
    for (std::string& id : m_retrieval.Commit(m_owner.Settings())) {
        m_owner.NoteFailure(CheckOutcome::SaveFailed, "the saved messages could not be recorded "
                                                      "in the settings store");
        m_unsavedIds.insert(std::move(id));
    }
}

// Any data ends the conversation. A refusal matters only when deletions were asked for: the
// server then did not carry them out, and the check must not look like a plain success.
void Pop3Engine::StepQuitReply() {
    Reply reply;
    if (m_receiveBuffer.ClassifyReply(reply) == ReplyKind::Err && m_deleSent && !m_failed) {
        m_owner.NoteRemovalRefused(RefusalCause(reply));
        m_removalsUnconfirmed = true;
    }
    if (m_observer != nullptr) {
        m_observer->OnStage(CheckStage::QuitAcknowledged);
    }
    m_protocolState = Pop3State::Finished;
    m_owner.CloseConnection();
    m_receiveBuffer.Clear();
    FinishCheck(m_failed);
}

// The user name and password are the user's to mend; every other refusal is the server's.
void Pop3Engine::NoteRefusal(const Reply& reply) {
    const bool login = m_protocolState == Pop3State::AwaitUserReply ||
                       m_protocolState == Pop3State::AwaitPassReply;
    m_owner.NoteFailure(login ? CheckOutcome::LoginRefused : CheckOutcome::ProtocolBroken,
                        RefusalCause(reply));
}

std::string Pop3Engine::CauseText(const Reply& reply) {
    const std::string_view line = reply.line();
    return std::string(line.substr(0, std::min(line.find("\r\n"), kCauseLimit)));
}

// What was refused, in the server's words.
std::string Pop3Engine::RefusalCause(const Reply& reply) const {
    const std::string what = m_protocolState == Pop3State::AwaitGreeting
                                 ? std::string("the server refused the connection")
                                 : "the server refused " + m_lastVerb;
    return what + ": " + CauseText(reply);
}

void Pop3Engine::Send(std::string_view command, Pop3State next) {
    // Only the verb is kept for reports: the argument of PASS is the password.
    m_lastVerb.assign(command.substr(0, command.find_first_of(" \r")));
    m_protocolState = next;
    m_owner.SendCommand(command);
}

// Every message staged is committed first. A DELE only ever went out for a message that was
// committed, that is on stable storage and in the journal, so the deletions that QUIT makes the
// server carry out cannot lose a message.
void Pop3Engine::SendQuit(bool markFailed) {
    if (markFailed) {
        m_failed = true;
    }
    CommitStaged();
    // After a refusal, replies to commands sent ahead may still come: the first data after QUIT
    // ends the conversation all the same.
    m_asked.clear();
    Send("QUIT\r\n", Pop3State::AwaitQuitReply);
}

// With one new message there is nothing to send ahead, so CAPA would only cost a round trip.
void Pop3Engine::StartRetrieving(std::string listing) {
    m_listing.Take(std::move(listing), m_storedList, m_retrieval.journal());
    for (const int32_t number : m_listing.JournaledDeletions(m_retrieval.journal())) {
        m_retrieval.QueueDeletion(number);
    }
    m_next = m_listing.NextNew();
    if (m_listing.newCount() > 1) {
        Send("CAPA\r\n", Pop3State::AwaitCapaReply);
    } else {
        Proceed();
    }
}

void Pop3Engine::Proceed() {
    while (m_asked.size() < m_window) {
        if (const std::optional<int32_t> deletion = m_retrieval.NextDeletion()) {
            m_deleSent = true;
            Ask(Pop3State::AwaitDeleReply, "DELE", *deletion, {});
        } else if (!m_next.id.empty()) {
            Ask(Pop3State::AwaitRetrReply, "RETR", m_next.number, m_next.id);
            m_next = m_listing.NextNew();
        } else {
            break;
        }
    }
    if (m_asked.empty()) {
        SendQuit(false);
    } else {
        AwaitOldest();
    }
}

// Message numbers go out as unsigned decimals of their 32 bits.
void Pop3Engine::Ask(Pop3State awaits, const char* verb, int32_t number, std::string_view id) {
    char command[32];
    std::snprintf(command, sizeof command, "%s %u\r\n", verb, static_cast<uint32_t>(number));
    m_asked.push_back({awaits, number, id});
    m_owner.SendCommand(command);
}

Pop3Engine::Asked Pop3Engine::Answered() {
    const Asked oldest = m_asked.front();
    m_asked.pop_front();
    return oldest;
}

void Pop3Engine::AwaitOldest() {
    m_protocolState = m_asked.front().awaits;
    m_lastVerb = m_protocolState == Pop3State::AwaitRetrReply ? "RETR" : "DELE";
}

bool Pop3Engine::RetrUnanswered() const {
    return std::ranges::any_of(
        m_asked, [](const Asked& asked) { return asked.awaits == Pop3State::AwaitRetrReply; });
}

// The store is written before the check is reported, while this copy still holds the check's
// lock; the same transaction empties the journal. A check that received no listing (an empty
// mailbox) stores an empty store.
void Pop3Engine::FinishCheck(bool failed) {
    if (!failed) {
        std::string listing =
            m_listing.received() ? m_listing.StoreText(m_unsavedIds) : std::string();
        // A store of many ids is not written again unchanged: that would cost a write and a sync
        // for nothing. The store holds m_storedList since it was read at the start of the check.
        const bool unchanged = !listing.empty() && listing == m_storedList && !m_storeBehind &&
                               m_retrieval.journal().EmptyingChangesNothing();
        if (!unchanged) {
            m_storedList = std::move(listing);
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

void Pop3Engine::DiscardListing() {
    m_asked.clear(); // their ids point into the listing
    m_next = {};
    m_listing.Clear();
}

} // namespace quillon
