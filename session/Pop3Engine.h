// The POP3 client state machine of one conversation per check, driven by incoming data.
#pragma once

#include "session/Pop3Session.h"

#include <cstdint>
#include <string>

namespace quillon {

enum Pop3State : int32_t {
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
};

class Pop3Engine {
public:
    // Loads the UIDL store ("UIDL00").
    explicit Pop3Engine(Pop3Session& owner);

    // A new connection: waits for the greeting with an empty buffer.
    void Reset();
    // Drains the connection into the receive buffer, then runs the step of the current state.
    void ReadAndDispatch();
    // The server closed the connection: the check ends at once, once.
    void OnServerClosed();

    int32_t protocolState() const { return m_protocolState; }
    const std::string& storedList() const { return m_storedList; }

    // (The implementation adds its private members and helpers here.)

private:
    Pop3Session& m_owner;
    int32_t m_protocolState = AwaitGreeting;
    std::string m_storedList;
};

} // namespace quillon
