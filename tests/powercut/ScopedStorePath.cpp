#include "tests/powercut/ScopedStorePath.h"

#include <cstdlib>

namespace quillon::test {

namespace {

constexpr const char* kStoreVariable = "QUILLON_REGISTRY";
constexpr const char* kKeyVariable = "QUILLON_SETTINGS_KEY_FILE";

std::optional<std::string> Exchange(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;
    setenv(name, value.c_str(), 1);
    return kept;
}

void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

} // namespace

ScopedStorePath::ScopedStorePath(const std::string& storeFile, const std::string& keyFile)
    : m_oldStore(Exchange(kStoreVariable, storeFile)), m_oldKey(Exchange(kKeyVariable, keyFile)) {}

ScopedStorePath::~ScopedStorePath() {
    Restore(kStoreVariable, m_oldStore);
    Restore(kKeyVariable, m_oldKey);
}

} // namespace quillon::test
