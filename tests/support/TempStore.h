// A private store and settings key file in a temporary folder for one test. In-process code is
// handed the store; the environment names it too, for the whole program and the check child run
// as child processes, and is put back afterwards.
#pragma once

#include "platform/Store.h"
#include "tests/support/TempDir.h"

#include <optional>
#include <string>

namespace quillon::test {

class TempStore {
public:
    TempStore();
    ~TempStore();

    TempStore(const TempStore&) = delete;
    TempStore& operator=(const TempStore&) = delete;

    const std::string& registryPath() const { return m_store.path(); }
    const std::string& keyPath() const { return m_store.keyFilePath(); }
    const TempDir& dir() const { return m_dir; }
    // The store itself: a TempStore is handed to whatever the test reads or writes it with.
    operator const Store&() const { return m_store; }

private:
    TempDir m_dir;
    Store m_store;
    std::optional<std::string> m_oldRegistry;
    std::optional<std::string> m_oldKey;
};

} // namespace quillon::test
