#include "session/Pop3Engine.h"

#include <new>

namespace quillon {

namespace {

constexpr const char* kNoMemoryCause = "there was not enough memory to go on";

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
    m_retrievalMachine.SetObserver(observer);
    m_retrieval.SetObserver(observer);
}

void Pop3Engine::UseFileWorker() {
    m_retrieval.UseWorkerThread([this] { Guarded([this] { m_retrievalMachine.OnSavingNews(); }); });
}

StoreRead Pop3Engine::ReloadStoredIds() {
    if (m_storeBehind) {
        return {StoreReadOutcome::Loaded, false, {}, {}};
    }
    return LoadUidlStore(m_store, m_storedList);
}

void Pop3Engine::Reset() {
    m_conversation.Reset();
    m_loginMachine.Reset();
    m_retrievalMachine.Reset();
}

// The standard library reports a failed allocation with bad_alloc; the check then ends as failed,
// and the program goes on. Ending the check needs a little memory too: should that fail as well,
// the engine only stops, and the reply time-out closes the connection.
template <class Body> void Pop3Engine::Guarded(Body body) {
    try {
        body();
        return;
    } catch (const std::bad_alloc&) {
        m_conversation.buffer().Clear();
    }
    try {
        EndAtOnce(CheckOutcome::ProtocolBroken, kNoMemoryCause);
    } catch (const std::bad_alloc&) {
        m_retrievalMachine.Stop();
    }
}

void Pop3Engine::ReadAndDispatch() {
    Guarded([this] { ReadInPieces(); });
}

// The connection is read one piece at a time and each piece runs a step, so that a message
// goes to its file as it arrives instead of piling up in the buffer.
void Pop3Engine::ReadInPieces() {
    ReceiveBuffer& buffer = m_conversation.buffer();
    const auto read = [this](char* piece, int size) { return m_owner.Receive(piece, size); };
    bool stepped = false;
    while (buffer.AppendPiece(read) || !stepped) {
        stepped = true;
        if (Finished()) {
            buffer.Clear(); // the check has ended: nothing more is read as a reply
        } else {
            StepWhileAnswered();
        }
    }
}

// Replies to commands sent ahead arrive together: a step that took a reply is followed by the
// next one, until a step waits for more data.
void Pop3Engine::StepWhileAnswered() {
    const ReceiveBuffer& buffer = m_conversation.buffer();
    for (;;) {
        const std::pair<LoginState, RetrievalState> before = Position();
        const std::size_t waiting = buffer.size();
        RunStep();
        const bool stuck = Position() == before && buffer.size() == waiting;
        if (stuck || buffer.empty() || Finished()) {
            return;
        }
    }
}

std::pair<LoginState, RetrievalState> Pop3Engine::Position() const {
    return {loginState(), retrievalState()};
}

void Pop3Engine::RunStep() {
    if (LoginRunning()) {
        FollowLogin(m_loginMachine.Step());
    } else {
        m_retrievalMachine.Step();
    }
}

// The login knows nothing of what follows it. A connection that cannot be made secure ends the
// attempt without a word more to the server: the check stops before the document is told.
void Pop3Engine::FollowLogin(LoginStep step) {
    switch (step.end) {
    case LoginEnd::Going:
        return;
    case LoginEnd::LoggedIn:
        return m_retrievalMachine.OnLoggedIn();
    case LoginEnd::Refused:
        if (step.outcome == CheckOutcome::ServerBusy) {
            m_owner.NoteServerBusy(std::move(step.serverText));
        }
        return m_retrievalMachine.QuitRefused(step.outcome, std::move(step.cause));
    case LoginEnd::Unsecured:
        m_retrievalMachine.Stop();
        return m_owner.FailSecurity(std::move(step.cause));
    }
}

void Pop3Engine::OnServerClosed() {
    Guarded([this] { m_retrievalMachine.OnServerClosed(); });
}

void Pop3Engine::OnTlsEstablished() {
    if (LoginRunning()) {
        m_loginMachine.OnTlsEstablished();
    }
}

void Pop3Engine::Abandon() {
    m_retrievalMachine.Abandon();
}

void Pop3Engine::EndAtOnce(CheckOutcome outcome, std::string cause) {
    m_retrievalMachine.EndAtOnce(outcome, std::move(cause));
}

} // namespace quillon
