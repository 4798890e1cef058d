#include "tests/support/TempStore.h"

#include <cstdlib>

namespace quillon::test {

namespace {

std::optional<std::string> GetEnv(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void RestoreEnv(const char* name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

} // namespace

TempStore::TempStore()
    : m_store(m_dir.File("config/quillon/registry.sqlite3"),
              m_dir.File("config/quillon/settings.key")),
      m_oldRegistry(GetEnv("QUILLON_REGISTRY")), m_oldKey(GetEnv("QUILLON_SETTINGS_KEY_FILE")) {
    setenv("QUILLON_REGISTRY", m_store.path().c_str(), 1);
    setenv("QUILLON_SETTINGS_KEY_FILE", m_store.keyFilePath().c_str(), 1);
}

TempStore::~TempStore() {
    RestoreEnv("QUILLON_REGISTRY", m_oldRegistry);
    RestoreEnv("QUILLON_SETTINGS_KEY_FILE", m_oldKey);
}

} // namespace quillon::test
