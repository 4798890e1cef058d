// Process-wide state that a test changes for one scope: environment variables, the umask and
// signal dispositions.
#pragma once

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace quillon::test {

// Sets or clears environment variables; the destructor puts the old values back.
class EnvOverride {
public:
    EnvOverride() = default;
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;
    ~EnvOverride() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            Apply(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
        }
    }

    // A null value clears the variable.
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        Apply(name, value);
    }

private:
    static void Apply(const char* name, const char* value) {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Lets a test see the modes the code sets rather than what the umask leaves of them.
class UmaskOverride {
public:
    explicit UmaskOverride(mode_t mask) : m_old(umask(mask)) {}
    UmaskOverride(const UmaskOverride&) = delete;
    UmaskOverride& operator=(const UmaskOverride&) = delete;
    ~UmaskOverride() { umask(m_old); }

private:
    mode_t m_old;
};

// Sets a signal's disposition for the scope of a test, and puts the previous one back.
class ScopedDisposition {
public:
    ScopedDisposition(int signal, void (*handler)(int)) : m_signal(signal) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, &m_previous);
    }
    ~ScopedDisposition() { ::sigaction(m_signal, &m_previous, nullptr); }
    ScopedDisposition(const ScopedDisposition&) = delete;
    ScopedDisposition& operator=(const ScopedDisposition&) = delete;

private:
    int m_signal;
    struct sigaction m_previous {};
};

// The permission bits of a file or folder; 0 when it does not exist.
inline mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

} // namespace quillon::test
