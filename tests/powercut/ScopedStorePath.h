// Points the store and the settings key file at a store of the test's choosing for a scope, and
// puts the previous environment back afterwards.
#pragma once

#include <optional>
#include <string>

namespace quillon::test {

class ScopedStorePath {
public:
    ScopedStorePath(const std::string& storeFile, const std::string& keyFile);
    ~ScopedStorePath();
    ScopedStorePath(const ScopedStorePath&) = delete;
    ScopedStorePath& operator=(const ScopedStorePath&) = delete;

private:
    std::optional<std::string> m_oldStore;
    std::optional<std::string> m_oldKey;
};

} // namespace quillon::test
