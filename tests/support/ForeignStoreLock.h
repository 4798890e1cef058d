// Another program holding the store locked: the sqlite3 shell in a child process, inside an
// exclusive transaction that keeps every other reader and writer out until it ends.
#pragma once

#include "platform/RegistryStore.h"

#include <QProcess>

#include <chrono>
#include <string>

namespace quillon::test {

// The store's patience shortened for one scope, so that a busy store fails without a long wait.
class ShortStorePatience {
public:
    ShortStorePatience() : m_old(SetStorePatience(std::chrono::milliseconds(50))) {}
    ~ShortStorePatience() { SetStorePatience(m_old); }
    ShortStorePatience(const ShortStorePatience&) = delete;
    ShortStorePatience& operator=(const ShortStorePatience&) = delete;

private:
    std::chrono::milliseconds m_old;
};

class ForeignStoreLock {
public:
    // Starts the shell on the store at `path` and returns once it holds the lock; held() says
    // whether it got there.
    explicit ForeignStoreLock(const std::string& path);
    ~ForeignStoreLock();
    ForeignStoreLock(const ForeignStoreLock&) = delete;
    ForeignStoreLock& operator=(const ForeignStoreLock&) = delete;

    bool held() const { return m_held; }
    // Ends the transaction and the shell.
    void Release();

private:
    QProcess m_shell;
    bool m_held = false;
};

} // namespace quillon::test
