// The retrieval of one conversation, from the end of the login to the end of the check: the
// listing, the messages, their deletion and QUIT. It ends the check, whatever ended it.
#pragma once

#include "session/CheckObserver.h"
#include "session/CheckReport.h"
#include "session/Conversation.h"
#include "session/Pop3Session.h"
#include "session/Retrieval.h"
#include "session/ServerListing.h"
#include "session/UidlStore.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quillon {

// What the retrieval waits for. A new connection (Reset) starts at AwaitLogin, while the login
// machine has the conversation; each batch of data runs the step of the current state, and the
// next one as long as a step took a whole reply and more data waits. "-ERR" in any state before
// AwaitQuitReply sends QUIT and goes to AwaitQuitReply, except that "-ERR" to CAPA only means
// that the server names no capabilities. The check ends (Finished) from any state, AwaitLogin
// included, when the server closes the connection or breaks the conversation, when the login
// finds the connection cannot be made secure, or when memory runs out.
//
//   state             waits for                          sends on "+OK"      next
//   AwaitLogin        the end of the login               STAT (logged in),   AwaitStatReply,
//                                                        QUIT (refused)      AwaitQuitReply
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
//   AwaitSaving       nothing is unanswered; the news of DELE, QUIT          AwaitDeleReply,
//                     the messages handed to the file                        AwaitQuitReply
//                     work (see Retrieval)
//   AwaitQuitReply    any data at all                    nothing             Finished
//   Finished          nothing: the check has ended       nothing             -
//
// A message is deleted only once it is committed (see Retrieval): the DELEs of a group go out
// once the news of its commit is taken, among the RETRs still unanswered. QUIT waits until every
// message handed to the file work is settled. A message that an earlier check committed and
// asked to delete, and that is still listed, gets its DELE right after the listing, without being
// retrieved again.
//
// Each step sends one command, unless the server names PIPELINING among its capabilities: then
// the DELEs and RETRs that are due go out ahead of their replies, which the server sends in
// order: kPipelineWindow at first, then as many as hold about kBytesAhead of the messages seen so
// far (between kFewestAhead and kMostAhead), so that the link stays busy whatever their size. The
// state is always what the oldest command still unanswered waits for; QUIT goes out once every
// other reply has arrived, or at once after a refusal (the first data after it ends the
// conversation).
enum class RetrievalState : int32_t {
    AwaitLogin,
    AwaitStatReply,
    AwaitUidlReply,
    AwaitUidlListing,
    AwaitCapaReply,
    AwaitCapaListing,
    AwaitRetrReply,
    AwaitMessage,
    AwaitDeleReply,
    AwaitSaving,
    AwaitQuitReply,
    Finished,
};

class RetrievalMachine {
public:
    // The engine keeps the stored ids and the saving from check to check; the machine reads and
    // writes them.
    RetrievalMachine(Pop3Session& owner, Conversation& conversation, Retrieval& retrieval,
                     std::string& storedList, bool& storeBehind)
        : m_owner(owner), m_conversation(conversation), m_retrieval(retrieval),
          m_storedList(storedList), m_storeBehind(storeBehind) {}
    RetrievalMachine(const RetrievalMachine&) = delete;
    RetrievalMachine& operator=(const RetrievalMachine&) = delete;

    // A new connection: waits for the login, with nothing of an earlier check left.
    void Reset();
    // The server accepted the login: STAT.
    void OnLoggedIn() { Send("STAT\r\n", RetrievalState::AwaitStatReply); }
    // The check fails as `outcome` says, and QUIT ends the conversation.
    void QuitRefused(CheckOutcome outcome, std::string cause);
    // The step of the current state, for the data received so far.
    void Step();
    // The server closed the connection: the check ends at once, once.
    void OnServerClosed();
    // Ends the check at once, as failed: nothing more is sent or read.
    void EndAtOnce(CheckOutcome outcome, std::string cause);
    // The check ends without the machine: what was received whole is committed, the message that
    // was arriving is thrown away, nothing more is sent.
    void Abandon();
    // Nothing more is sent or read, and nothing reported: whoever stopped the check reports it.
    void Stop() { m_state = RetrievalState::Finished; }
    void SetObserver(CheckObserver* observer) { m_observer = observer; }
    // The file work has news (see Retrieval): failures are noted, and the deletions and the QUIT
    // that waited for it go out.
    void OnSavingNews();

    RetrievalState state() const { return m_state; }

    // How many commands a server that offers PIPELINING has to answer at a time: at first, and
    // as the sizes of the messages seen so far make it.
    static constexpr std::size_t kPipelineWindow = 64;
    static constexpr std::size_t kFewestAhead = 16;
    static constexpr std::size_t kMostAhead = 256;
    static constexpr uint64_t kBytesAhead = uint64_t{1} << 20;

private:
    // A DELE or RETR sent and not yet answered in full.
    struct Asked {
        RetrievalState awaits; // AwaitDeleReply or AwaitRetrReply
        int32_t number;
        std::string_view id; // RETR: the listing entry's id
    };

    // "+OK" runs the state's next move, "-ERR" ends the check as failed.
    template <class OnOk> void OnSingleLineReply(OnOk onOk);
    void StepStatReply(const Reply& reply);
    void StepUidlListing();
    void StepCapaReply();
    void StepCapaListing();
    void StepRetrReply();
    void StepMessage();
    void EndOfMessage();
    void StepQuitReply();

    void Send(std::string_view command, RetrievalState next);
    void SendQuit(bool markFailed);
    // The listing is complete: the DELEs of journaled messages, then the first RETR, after CAPA
    // when more than one message is new.
    void StartRetrieving(std::string listing);
    // Sends what is due after a reply, while the window has room: a DELE that is due, else the
    // RETR of m_next; QUIT when nothing is due and nothing is unanswered.
    void Proceed();
    // Sends the DELEs and RETRs that are due while the window has room; the state stays.
    void SendDue();
    void Ask(RetrievalState awaits, const char* verb, int32_t number, std::string_view id);
    // The oldest command unanswered is answered in full.
    Asked Answered();
    // The state and the verb for reports become those of the oldest command unanswered.
    void AwaitOldest();
    bool RetrUnanswered() const;
    // Notes the failures the file work told of; their messages count as not saved.
    void TakeSavingNews();
    // Waits for the file work and takes its news, so that a failure it met comes before one
    // noted after it.
    void CatchUp();
    // The window for the messages seen so far.
    void AdjustWindow();

    // Ends the check where it stands, without a word more to the server: what was staged is
    // committed, the message that was arriving is thrown away.
    void EndHere(bool failed);
    // Ends the check: when the server refused nothing, the entries handed out from the listing
    // (less those of messages that were not saved) become the new store; then reports.
    void FinishCheck(bool failed);
    void DiscardListing();

    Pop3Session& m_owner;
    Conversation& m_conversation;
    Retrieval& m_retrieval;
    std::string& m_storedList;
    bool& m_storeBehind; // the last write of m_storedList did not reach the store
    RetrievalState m_state = RetrievalState::AwaitLogin;
    bool m_failed = false;
    int32_t m_messageCount = 0;
    int32_t m_retrievedCount = 0;
    int32_t m_startedCount = 0; // messages whose body began to arrive
    bool m_pipelining = false;  // the server named PIPELINING
    uint64_t m_bodyBytes = 0;   // of the messages received in this check
    std::deque<Asked> m_asked;  // oldest first
    ServerListing m_listing;
    UidlEntry m_next; // the next new message to ask for; an empty id when none is left
    std::unordered_set<std::string> m_unsavedIds;
    bool m_deleSent = false; // in this check
    // DELE was sent, but QUIT was refused or not answered: what the server removed is unknown.
    bool m_removalsUnconfirmed = false;
    CheckObserver* m_observer = nullptr;
};

} // namespace quillon
