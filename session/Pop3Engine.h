// The POP3 client state machine of one conversation per check, driven by incoming data.
#pragma once

#include "platform/Store.h"
#include "session/CheckObserver.h"
#include "session/Pop3Session.h"
#include "session/ReceiveBuffer.h"
#include "session/Retrieval.h"
#include "session/ServerListing.h"
#include "session/UidlStore.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quillon {

// What the engine waits for. A new connection (Reset) starts at AwaitGreeting; each batch of data
// runs the step of the current state, and the next one as long as a step took a whole reply and
// more data waits. "-ERR" in any state before AwaitQuitReply sends QUIT and goes to
// AwaitQuitReply, except that "-ERR" to STLS ends the attempt at once (Finished) and "-ERR" to
// CAPA only means that the server names no capabilities; the server closing the connection goes
// to Finished from any state.
//
//   state             waits for                          sends on "+OK"      next
//   AwaitGreeting     the greeting                       USER, or STLS       AwaitUserReply,
//                                                        when upgrading      AwaitStlsReply
//   AwaitStlsReply    the reply to STLS                  nothing: TLS is     AwaitTls
//                                                        set up
//   AwaitTls          TLS on the connection (not data)   USER, once secure   AwaitUserReply
//   AwaitUserReply    the reply to USER                  PASS                AwaitPassReply
//   AwaitPassReply    the reply to PASS                  STAT                AwaitStatReply
//   AwaitStatReply    the reply to STAT                  UIDL (count > 0)    AwaitUidlReply
//                                                        QUIT (otherwise)    AwaitQuitReply
//   AwaitUidlReply    the status line of the listing     nothing             AwaitUidlListing
//   AwaitUidlListing  the listing through its "."        CAPA (two or more   AwaitCapaReply,
//                                                        new messages),      AwaitRetrReply,
//                                                        else RETR, or QUIT  AwaitQuitReply
//   AwaitCapaReply    the status line of the capability  nothing; on "-ERR"  AwaitCapaListing;
//                     listing                            as on its end       as below
//   AwaitCapaListing  the capabilities through "."       DELE, RETR, QUIT    AwaitDeleReply,
//                                                                            AwaitRetrReply,
//                                                                            AwaitQuitReply
//   AwaitRetrReply    the status line of the message     nothing             AwaitMessage
//   AwaitMessage      the message through its "."        DELE, RETR, QUIT    AwaitDeleReply,
//                                                                            AwaitRetrReply,
//                                                                            AwaitQuitReply
//   AwaitDeleReply    the reply to DELE                  DELE, RETR, QUIT    AwaitDeleReply,
//                                                                            AwaitRetrReply,
//                                                                            AwaitQuitReply
//   AwaitQuitReply    any data at all                    nothing             Finished
//   Finished          nothing: the check has ended       nothing             -
//
// A message is deleted only once it is committed (see Retrieval): the DELEs of a group go out
// after the group's commit, before the next RETRs. A message that an earlier check committed and
// asked to delete, and that is still listed, gets its DELE right after the listing, without being
// retrieved again.
//
// Each step sends one command, unless the server names PIPELINING among its capabilities: then
// the DELEs and RETRs that are due go out up to kPipelineWindow at a time, ahead of their
// replies, which the server sends in order. The state is always what the oldest command still
// unanswered waits for; QUIT goes out once every other reply has arrived, or at once after a
// refusal (the first data after it ends the conversation).
enum class Pop3State : int32_t {
    AwaitGreeting = 0,
    AwaitUserReply = 1,
    AwaitPassReply = 2,
    AwaitStatReply = 3,
    AwaitUidlReply = 4,
    AwaitUidlListing = 5,
    AwaitRetrReply = 6,
    AwaitMessage = 7,
    AwaitDeleReply = 8,
    AwaitQuitReply = 9,
    Finished = 10,
    AwaitStlsReply = 11,
    AwaitTls = 12,
    AwaitCapaReply = 13,
    AwaitCapaListing = 14,
};

class Pop3Engine {
public:
    // Loads the UIDL store ("UIDL00") from `store`, which outlives the engine and holds its ids
    // and journal.
    Pop3Engine(Pop3Session& owner, const Store& store);
    Pop3Engine(const Pop3Engine&) = delete;
    Pop3Engine& operator=(const Pop3Engine&) = delete;

    // Before a check connects: reads the stored ids again (see ReloadStoredIds) and the journal,
    // and finishes what an earlier check left.
    StoreRead PrepareCheck();
    // A new connection: waits for the greeting with an empty buffer.
    void Reset();
    // Drains the connection into the receive buffer, then runs the step of the current state.
    void ReadAndDispatch();
    // The server closed the connection: the check ends at once, once.
    void OnServerClosed();
    // TLS is set up after STLS: the login begins.
    void OnTlsEstablished();
    // The check ends without the engine (a time-out, the program closing): what was received
    // whole is committed, the message that was arriving is thrown away, nothing more is sent.
    void Abandon();
    // Told of the named moments of saving; null for none.
    void SetObserver(CheckObserver* observer);
    // Reads the UIDL store again, for ids that another copy saved since. An unusable store leaves
    // the ids as they were, and so does a store that this engine's last write did not reach: the
    // ids in memory are the newer ones then.
    StoreRead ReloadStoredIds();

    Pop3State protocolState() const { return m_protocolState; }
    const std::string& storedList() const { return m_storedList; }
    // What loading the store at construction found.
    const StoreRead& firstLoad() const { return m_firstLoad; }

    // The longest single-line reply, or line of a listing, that the engine waits for; also the
    // most a capability listing may hold.
    static constexpr std::size_t kLineLimit = std::size_t{64} * 1024;
    // The most commands a server that offers PIPELINING has to answer at any time.
    static constexpr std::size_t kPipelineWindow = 64;

private:
    // A DELE or RETR sent and not yet answered in full.
    struct Asked {
        Pop3State awaits; // AwaitDeleReply or AwaitRetrReply
        int32_t number;
        std::string_view id; // RETR: the listing entry's id
    };

    // Runs `body`, and ends the check as failed when memory runs out inside it.
    template <class Body> void Guarded(Body body);
    void ReadInPieces();
    void StepWhileAnswered();
    // One step for the data received so far; each sends at most one command.
    void RunStep();
    template <class OnOk, class OnErr> void OnReply(OnOk onOk, OnErr onErr);
    template <class OnOk> void OnSingleLineReply(OnOk onOk);
    ReplyKind TakeReply(Reply& reply);
    void StepStlsReply();
    void StepStatReply(const Reply& reply);
    void StepUidlListing();
    void StepCapaReply();
    void StepCapaListing();
    void StepRetrReply();
    void StepMessage();
    void EndOfMessage();
    void StepQuitReply();
    // Ends the check at once, as failed: nothing more is sent or read.
    void EndAtOnce(CheckOutcome outcome, std::string cause);
    // A single-line reply (the one taken, or with none the data waiting) that is longer than
    // kLineLimit ends the check; true when it did.
    bool EndIfReplyTooLong(const Reply* reply);

    void NoteRefusal(const Reply& reply);
    // The reply line for a report: without its CR LF, at most kCauseLimit bytes.
    static std::string CauseText(const Reply& reply);
    void SendUser();
    std::string RefusalCause(const Reply& reply) const;
    void Send(std::string_view command, Pop3State next);
    void SendQuit(bool markFailed);
    // The listing is complete: the DELEs of journaled messages, then the first RETR, after CAPA
    // when more than one message is new.
    void StartRetrieving(std::string listing);
    // Sends what is due after a reply, while the window has room: a DELE that is due, else the
    // RETR of m_next; QUIT when nothing is due and nothing is unanswered.
    void Proceed();
    void Ask(Pop3State awaits, const char* verb, int32_t number, std::string_view id);
    // The oldest command unanswered is answered in full.
    Asked Answered();
    // The state and the verb for reports become those of the oldest command unanswered.
    void AwaitOldest();
    bool RetrUnanswered() const;
    // Commits the staged messages; those that could not be committed count as not saved.
    void CommitStaged();

    // Ends the check: when the server refused nothing, the entries handed out from the listing
    // (less those of messages that were not saved) become the new store; then reports.
    void FinishCheck(bool failed);
    void DiscardListing();

    Pop3Session& m_owner;
    const Store& m_store;
    Pop3State m_protocolState = Pop3State::AwaitGreeting;
    bool m_failed = false;
    int32_t m_messageCount = 0;
    int32_t m_retrievedCount = 0;
    int32_t m_startedCount = 0; // messages whose body began to arrive
    std::size_t m_window = 1;   // commands that may be unanswered at a time
    std::deque<Asked> m_asked;  // oldest first
    ReceiveBuffer m_receiveBuffer;
    std::string m_storedList;
    StoreRead m_firstLoad;
    bool m_storeBehind = false; // the last write of m_storedList did not reach the store
    ServerListing m_listing;
    UidlEntry m_next; // the next new message to ask for; an empty id when none is left
    std::unordered_set<std::string> m_unsavedIds;
    bool m_deleSent = false; // in this check
    // DELE was sent, but QUIT was refused or not answered: what the server removed is unknown.
    bool m_removalsUnconfirmed = false;
    Retrieval m_retrieval;
    CheckObserver* m_observer = nullptr;
    std::string m_lastVerb; // of the last command sent, for reports
    // The most of a server's reply line that a report repeats.
    static constexpr std::size_t kCauseLimit = 200;
};

} // namespace quillon
