// The POP3 client of one conversation per check, driven by incoming data: the login machine
// runs from the greeting until it ends, then the retrieval machine to the end of the check. The
// engine reads the connection, keeps what lasts from check to check (the stored ids, the saving
// and its journal) and ends the check when memory runs out.
#pragma once

#include "platform/Store.h"
#include "session/CheckObserver.h"
#include "session/CheckReport.h"
#include "session/Conversation.h"
#include "session/LoginMachine.h"
#include "session/Pop3Session.h"
#include "session/Retrieval.h"
#include "session/RetrievalMachine.h"
#include "session/UidlStore.h"

#include <cstddef>
#include <string>
#include <utility>

namespace quillon {

class Pop3Engine final : private ConversationBreak {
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
    // The files are written, synced and named on a worker thread of their own from now on,
    // beside the connection (see Retrieval); the engine hears of them through the event loop.
    void UseFileWorker();
    // Reads the UIDL store again, for ids that another copy saved since. An unusable store leaves
    // the ids as they were, and so does a store that this engine's last write did not reach: the
    // ids in memory are the newer ones then.
    StoreRead ReloadStoredIds();

    LoginState loginState() const { return m_loginMachine.state(); }
    RetrievalState retrievalState() const { return m_retrievalMachine.state(); }
    const std::string& storedList() const { return m_storedList; }
    // What loading the store at construction found.
    const StoreRead& firstLoad() const { return m_firstLoad; }

    static constexpr std::size_t kLineLimit = Conversation::kLineLimit;
    static constexpr std::size_t kPipelineWindow = RetrievalMachine::kPipelineWindow;
    static constexpr std::size_t kMostAhead = RetrievalMachine::kMostAhead;

private:
    // Runs `body`, and ends the check as failed when memory runs out inside it.
    template <class Body> void Guarded(Body body);
    void ReadInPieces();
    void StepWhileAnswered();
    // One step for the data received so far: the login's until it has ended, then the
    // retrieval's; each sends at most one command.
    void RunStep();
    // What the end of the login starts: the retrieval, QUIT, or the end of the attempt.
    void FollowLogin(LoginStep step);
    bool LoginRunning() const { return retrievalState() == RetrievalState::AwaitLogin; }
    bool Finished() const { return retrievalState() == RetrievalState::Finished; }
    std::pair<LoginState, RetrievalState> Position() const;
    void EndAtOnce(CheckOutcome outcome, std::string cause) override;

    Pop3Session& m_owner;
    const Store& m_store;
    std::string m_storedList;
    StoreRead m_firstLoad;
    bool m_storeBehind = false; // the last write of m_storedList did not reach the store
    Retrieval m_retrieval;
    Conversation m_conversation{m_owner, *this};
    LoginMachine m_loginMachine{m_owner, m_conversation};
    RetrievalMachine m_retrievalMachine{m_owner, m_conversation, m_retrieval, m_storedList,
                                        m_storeBehind};
};

} // namespace quillon
