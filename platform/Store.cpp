#include "platform/Store.h"

#include "platform/PosixFile.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace quillon {

namespace {

std::string NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string HomeFolder() {
    std::string home = NonEmptyEnv("HOME");
    if (home.empty()) {
        if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
            home = entry->pw_dir;
        }
    }
    return home.empty() ? std::string(".") : home;
}

constexpr const char* kRegistryVariable = "QUILLON_REGISTRY";
constexpr const char* kKeyFileVariable = "QUILLON_SETTINGS_KEY_FILE";
constexpr std::string_view kStoreName = "registry.sqlite3";

// The program's folder of the user's configuration.
std::string ConfigFolder() {
    std::string config = NonEmptyEnv("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/') {
        // The base directory rules ignore a relative XDG_CONFIG_HOME.
        config = HomeFolder() + "/.config";
    }
    return config + "/quillon/";
}

std::string StorePathFromEnvironment() {
    if (std::string path = NonEmptyEnv(kRegistryVariable); !path.empty()) {
        return path;
    }
    return ConfigFolder() + std::string(kStoreName);
}

bool IsProfileCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

std::string KeyFileBeside(const std::string& storePath) {
    const std::string folder = FolderOfPath(storePath);
    return folder == "/" ? "/settings.key" : folder + "/settings.key";
}

} // namespace

bool IsProfileName(std::string_view name) {
    return !name.empty() && name.front() != '.' &&
           std::all_of(name.begin(), name.end(), IsProfileCharacter);
}

Store::Store(std::string path, std::string keyFilePath)
    : m_path(std::move(path)), m_keyFilePath(std::move(keyFilePath)) {
    if (m_keyFilePath.empty()) {
        m_keyFilePath = KeyFileBeside(m_path);
    }
}

Store Store::FromEnvironment() {
    return Store(StorePathFromEnvironment(), NonEmptyEnv(kKeyFileVariable));
}

std::optional<Store> Store::ForProfile(std::string_view name) {
    if (!IsProfileName(name)) {
        return std::nullopt;
    }
    return Store(ConfigFolder() + "profiles/" + std::string(name) + "/" + std::string(kStoreName));
}

const char* Store::VariableNamingStore() {
    for (const char* variable : {kRegistryVariable, kKeyFileVariable}) {
        if (!NonEmptyEnv(variable).empty()) {
            return variable;
        }
    }
    return nullptr;
}

} // namespace quillon
