#include "session/Pop3Engine.h"

#include "session/MessageSaver.h"
#include "session/SecurityFailure.h"
#include "settings/NumberText.h"

#include <cstdio>

namespace quillon {

Pop3Engine::Pop3Engine(Pop3Session& owner) : m_owner(owner) {
    m_firstLoad = LoadUidlStore(m_storedList);
}

StoreRead Pop3Engine::ReloadStoredIds() {
    if (m_storeBehind) {
        return {StoreReadOutcome::Loaded, false, {}, {}};
    }
    return LoadUidlStore(m_storedList);
}

void Pop3Engine::Reset() {
    m_protocolState = Pop3State::AwaitGreeting;
    m_failed = false;
    m_messageCount = 0;
    m_currentMessage = 0;
    m_retrievedCount = 0;
    m_receiveBuffer.Clear();
    DiscardCursors();
    // A listing left by a check that failed must not become the store of a later check that
    // receives none (no messages): it could hold ids of messages never retrieved.
    m_serverList.clear();
    m_unsavedIds.clear();
    m_deleSent = false;
}

void Pop3Engine::ReadAndDispatch() {
    m_receiveBuffer.AppendFrom(
        [this](char* buffer, int size) { return m_owner.Receive(buffer, size); });
    if (m_protocolState == Pop3State::Finished) {
        m_receiveBuffer.Clear(); // the check has ended: nothing more is read as a reply
        return;
    }
    RunStep();
}

void Pop3Engine::OnServerClosed() {
    if (m_protocolState == Pop3State::Finished) {
        return; // the check has ended already, and ends only once
    }
    // Only a QUIT already sent carries a verdict; a close at any other point fails the check.
    const bool failed = m_protocolState == Pop3State::AwaitQuitReply ? m_failed : true;
    if (m_protocolState != Pop3State::AwaitQuitReply) {
        m_owner.NoteFailure(CheckOutcome::ServerSilent, "the server closed the connection");
    }
    m_protocolState = Pop3State::Finished;
    m_owner.CloseConnection();
    m_receiveBuffer.Clear();
    FinishCheck(failed);
}

void Pop3Engine::RunStep() {
    const SettingsRecord& settings = m_owner.Settings();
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
            Send("PASS " + std::string(GetText(settings.password)) + "\r\n",
                 Pop3State::AwaitPassReply);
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
    case Pop3State::AwaitRetrReply:
        return OnSingleLineReply([&](const Reply&) {
            m_protocolState = Pop3State::AwaitMessage;
            StepMessage();
        });
    case Pop3State::AwaitMessage:
        return StepMessage();
    case Pop3State::AwaitDeleReply:
        return OnSingleLineReply([&](const Reply&) { RetrieveNext(); });
    case Pop3State::AwaitQuitReply:
        return StepQuitReply();
    case Pop3State::Finished:
        return;
    }
}

// "+OK" runs the state's next move, "-ERR" ends the check as failed, anything else waits.
template <class OnOk> void Pop3Engine::OnSingleLineReply(OnOk onOk) {
    Reply reply;
    switch (m_receiveBuffer.ClassifyReply(reply)) {
    case ReplyKind::Ok:
        onOk(reply);
        return;
    case ReplyKind::Err:
        NoteRefusal(reply);
        SendQuit(true);
        return;
    case ReplyKind::None:
        return;
    }
}

// After "+OK" nothing more is read in the clear: what came behind the reply is thrown away (a
// man in the middle could have put it there) and the login waits for TLS. A refusal, or a server
// that does not know STLS, ends the attempt before anything of the login is sent.
void Pop3Engine::StepStlsReply() {
    Reply reply;
    switch (m_receiveBuffer.ClassifyReply(reply)) {
    case ReplyKind::Ok:
        m_receiveBuffer.Clear();
        m_protocolState = Pop3State::AwaitTls;
        m_owner.StartTls();
        return;
    case ReplyKind::Err:
        m_receiveBuffer.Clear();
        m_protocolState = Pop3State::Finished;
        m_owner.FailSecurity(std::string(kStlsRefusedReason) + ": " + CauseText(reply));
        return;
    case ReplyKind::None:
        return;
    }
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

void Pop3Engine::StepUidlListing() {
    if (m_receiveBuffer.TakeMultiLineBody(m_serverList)) {
        RetrieveNext();
    }
}

// A message that could not be saved is never deleted from the server and its id does not enter
// the store, so the next check retrieves it again.
void Pop3Engine::StepMessage() {
    std::string body;
    if (!m_receiveBuffer.TakeMultiLineBody(body)) {
        return;
    }
    SettingsRecord& settings = m_owner.Settings();
    const MessageHandling handling = ProcessRetrievedMessage(settings, body);
    ++m_retrievedCount;
    if (!handling.saved) {
        m_owner.NoteFailure(CheckOutcome::SaveFailed,
                            "a message could not be saved in " + handling.failedFolder);
        m_unsavedIds.emplace(m_currentId);
        RetrieveNext();
    } else if (handling.deleteRequested || settings.removeAfterRetrieval != 0) {
        m_deleSent = true;
        SendWithNumber("DELE %u\r\n", m_currentMessage, Pop3State::AwaitDeleReply);
    } else {
        RetrieveNext();
    }
}

// Any data ends the conversation. A refusal matters only when deletions were asked for: the
// server then did not carry them out, and the check must not look like a plain success.
void Pop3Engine::StepQuitReply() {
    Reply reply;
    if (m_receiveBuffer.ClassifyReply(reply) == ReplyKind::Err && m_deleSent && !m_failed) {
        m_owner.NoteRemovalRefused(RefusalCause(reply));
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

// Message numbers go out as unsigned decimals of their 32 bits.
void Pop3Engine::SendWithNumber(const char* format, int32_t number, Pop3State next) {
    char command[32];
    std::snprintf(command, sizeof command, format, static_cast<uint32_t>(number));
    Send(command, next);
}

void Pop3Engine::SendQuit(bool markFailed) {
    if (markFailed) {
        m_failed = true;
    }
    // Every file written in this check was flushed to stable storage when it was written, so the
    // deletions that QUIT makes the server carry out cannot lose a message.
    Send("QUIT\r\n", Pop3State::AwaitQuitReply);
}

void Pop3Engine::RetrieveNext() {
    m_currentMessage = NextMessageToRetrieve();
    if (m_currentMessage == -1) {
        SendQuit(false);
    } else {
        SendWithNumber("RETR %u\r\n", m_currentMessage, Pop3State::AwaitRetrReply);
    }
}

int32_t Pop3Engine::NextMessageToRetrieve() {
    UidlEntry entry;
    if (m_serverCursor) {
        entry = m_serverCursor->NextEntry();
    } else {
        m_serverCursor = std::make_unique<UidlCursor>(m_serverList);
        m_storedIndex.emplace(m_storedList);
        entry = m_serverCursor->FirstEntry();
    }
    for (; !entry.id.empty(); entry = m_serverCursor->NextEntry()) {
        const bool known = IsKnownId(entry.id);
        if (!known && entry.number == -1) {
            break; // taken as the end of the list, like an empty id: not a message
        }
        m_listedEntries.push_back(entry);
        if (!known) {
            m_currentId = entry.id;
            return entry.number;
        }
    }
    return -1;
}

bool Pop3Engine::IsKnownId(std::string_view id) const {
    return m_storedIndex && m_storedIndex->Contains(id);
}

// The store is written before the check is reported, while this copy still holds the check's
// lock. A check that received no listing (an empty mailbox) stores an empty store.
void Pop3Engine::FinishCheck(bool failed) {
    if (!failed) {
        m_storedList =
            m_serverList.empty() ? std::string() : ListingOf(m_listedEntries, m_unsavedIds);
        m_storeBehind = !SaveUidlStore(m_storedList);
    }
    DiscardCursors();
    m_serverList.clear();
    const bool allSaved = m_unsavedIds.empty();
    m_unsavedIds.clear();
    m_owner.EndCheck(!failed && allSaved, m_retrievedCount);
}

void Pop3Engine::DiscardCursors() {
    m_serverCursor.reset();
    m_storedIndex.reset();
    m_currentId = {};
    m_listedEntries.clear(); // they point into m_serverList
}

} // namespace quillon
