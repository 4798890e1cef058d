// Where one store is: the SQLite file that stands in for the registry, and the settings key file
// that belongs to it. Its place is decided once, where a program starts, and the store is handed
// to everyone who reads or writes settings, retrieved ids, the journal or the Tip of the Day. Two
// stores at different paths can be used side by side in one process.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// A profile's name, which names a folder of its own: letters, digits, "-", "_" and "." (ASCII),
// not empty and not beginning with ".", so that it is never "..", a hidden name or a path.
bool IsProfileName(std::string_view name);

class Store {
public:
    // The store file at `path`; its settings key file `keyFilePath`, or when that is empty
    // "settings.key" beside the store file.
    explicit Store(std::string path, std::string keyFilePath = {});

    // The store of this installation as the environment names it: $QUILLON_REGISTRY, else
    // $XDG_CONFIG_HOME/quillon/registry.sqlite3 (~/.config when unset or relative); its key file
    // $QUILLON_SETTINGS_KEY_FILE, else beside it. Read once, at start-up.
    static Store FromEnvironment();
    // The store of the profile `name`: $XDG_CONFIG_HOME/quillon/profiles/NAME/registry.sqlite3
    // (~/.config as above), its key file beside it; none for a name that is not a profile name.
    static std::optional<Store> ForProfile(std::string_view name);
    // The variable that names this installation's store or key file (QUILLON_REGISTRY,
    // QUILLON_SETTINGS_KEY_FILE), or null when neither is set.
    static const char* VariableNamingStore();

    const std::string& path() const { return m_path; }
    const std::string& keyFilePath() const { return m_keyFilePath; }

private:
    std::string m_path;
    std::string m_keyFilePath;
};

} // namespace quillon
