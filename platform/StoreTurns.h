// Turns at the store file for every connection of every running copy, so that a copy waiting to
// use the store is the next to use it.
//
// SQLite's own locks cannot queue: they are non-blocking POSIX locks, and a connection that finds
// the file locked sleeps in its busy handler (backing off to 100 ms between tries) and gets in
// only if a try lands in a gap between the holder's transactions. A copy writing one value after
// another leaves gaps of well under a millisecond between transactions whose commits take 1 to
// 100 ms on a busy disk, so the other copy's tries kept missing: it waited out the whole 5 s busy
// time-out while the first copy committed over a hundred transactions, and its write failed.
// Readers fared the same, since a commit in rollback-journal mode locks them out too.
//
// So every use of a connection first takes a turn, kept with two byte locks on the store file: a
// copy whose turn ends while another copy waits cannot take the next turn, and a wait lasts about
// one use of the store. Within its turn a connection meets SQLite's locks only when another
// program holds them, and the busy time-out covers that. The file, its format and its journal
// mode stay as they were.
#pragma once

#include <chrono>
#include <string>

namespace quillon {

class StoreTurns {
public:
    StoreTurns() = default;
    ~StoreTurns();
    StoreTurns(const StoreTurns&) = delete;
    StoreTurns& operator=(const StoreTurns&) = delete;

    // Opens the connection's own description of the file, which owns its turns. Without one (the
    // file cannot be opened, or the file system has no such locks) every turn is granted at once
    // and SQLite's locking alone keeps the store whole.
    void Open(const std::string& path);
    void Close();

    // Waits at most `patience` for the connection's turn; true when it holds the turn.
    bool Take(std::chrono::milliseconds patience);
    void Give();

private:
    int m_fd = -1;
    short m_lockType = 0; // exclusive, or shared on a file this process may only read
};

// Holds a turn for its scope.
class StoreTurn {
public:
    StoreTurn(StoreTurns& turns, std::chrono::milliseconds patience)
        : m_turns(turns), m_held(turns.Take(patience)) {}
    ~StoreTurn() {
        if (m_held) {
            m_turns.Give();
        }
    }
    StoreTurn(const StoreTurn&) = delete;
    StoreTurn& operator=(const StoreTurn&) = delete;

    bool IsHeld() const { return m_held; }

private:
    StoreTurns& m_turns;
    bool m_held;
};

} // namespace quillon
