// A real Secret Service for the keyring tests: gnome-keyring-daemon on the private session bus
// that dbus-run-session made for the test program (tests/keyring runs under it, on a bus with no
// service folders, so nothing else starts on demand). Its keyring lives in a temporary folder and
// is unlocked with a password on the daemon's standard input. Started on first use, ended by its
// PID when the test program ends.
#pragma once

#include "tests/support/TempDir.h"

#include <sys/types.h>

#include <string>

namespace quillon::test {

class SecretService {
public:
    // The one service of this test program; `problem()` says why it could not be started.
    static const SecretService& Get();

    const std::string& problem() const { return m_problem; }

    SecretService(const SecretService&) = delete;
    SecretService& operator=(const SecretService&) = delete;

private:
    SecretService();
    ~SecretService();
    bool Spawn();
    bool WaitUntilRegistered();

    TempDir m_home;
    pid_t m_pid = -1;
    std::string m_problem;
};

} // namespace quillon::test
