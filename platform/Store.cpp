#include "platform/Store.h"

#include "platform/PosixFile.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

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

std::string StorePathFromEnvironment() {
    if (std::string path = NonEmptyEnv("QUILLON_REGISTRY"); !path.empty()) {
        return path;
    }
    std::string config = NonEmptyEnv("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/') {
        // The base directory rules ignore a relative XDG_CONFIG_HOME.
        config = HomeFolder() + "/.config";
    }
    return config + "/quillon/registry.sqlite3";
}

std::string KeyFileBeside(const std::string& storePath) {
    const std::string folder = FolderOfPath(storePath);
    return folder == "/" ? "/settings.key" : folder + "/settings.key";
}

} // namespace

Store::Store(std::string path, std::string keyFilePath)
    : m_path(std::move(path)), m_keyFilePath(std::move(keyFilePath)) {
    if (m_keyFilePath.empty()) {
        m_keyFilePath = KeyFileBeside(m_path);
    }
}

Store Store::FromEnvironment() {
    return Store(StorePathFromEnvironment(), NonEmptyEnv("QUILLON_SETTINGS_KEY_FILE"));
}

} // namespace quillon
