// Points the store and the settings key file at a private temporary folder for one test, and
// puts the previous environment back afterwards.
#pragma once

#include "tests/support/TempDir.h"

#include <optional>
#include <string>

namespace quillon::test {

class TempStore {
public:
    TempStore();
    ~TempStore();

    const std::string& registryPath() const { return m_registryPath; }
    const std::string& keyPath() const { return m_keyPath; }
    const TempDir& dir() const { return m_dir; }

private:
    TempDir m_dir;
    std::string m_registryPath;
    std::string m_keyPath;
    std::optional<std::string> m_oldRegistry;
    std::optional<std::string> m_oldKey;
};

} // namespace quillon::test
