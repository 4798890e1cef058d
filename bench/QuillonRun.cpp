#include "bench/QuillonRun.h"

#include "platform/RegistryStore.h"
#include "session/UidlStore.h"
#include "settings/SettingsStorage.h"

#include <sys/stat.h>

#include <utility>

namespace quillon::bench {

QuillonRun::QuillonRun(std::vector<std::string> command, uint16_t port, std::string user,
                       std::string passwordFile)
    : m_command(std::move(command)), m_port(port), m_user(std::move(user)),
      m_passwordFile(std::move(passwordFile)) {
    for (const char* folder : {"mail", "store", "runtime"}) {
        ::mkdir(m_folder.File(folder).c_str(), 0700);
    }
}

std::string QuillonRun::Check(const std::string& name, ChildResult& result, int status) {
    std::vector<std::string> argv = m_command;
    argv.insert(argv.end(),
                {"--check-now", "hidden", "host:127.0.0.1", "port:" + std::to_string(m_port),
                 "login:" + m_user, "--password-file=" + m_passwordFile,
                 "directory:" + mailFolder() + "/"});
    // No display, as under cron: the program runs on Qt's offscreen platform by itself.
    const std::vector<std::string> environment =
        EnvironmentWith({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR",
                         "QUILLON_REGISTRY", "QUILLON_SETTINGS_KEY_FILE"},
                        {"XDG_RUNTIME_DIR=" + m_folder.File("runtime"),
                         "QUILLON_REGISTRY=" + m_folder.File("store/registry.sqlite3"),
                         "QUILLON_SETTINGS_KEY_FILE=" + m_folder.File("store/settings.key")});
    const std::string log = m_folder.File(name + ".log");
    result = RunChild(argv, environment, log);
    if (!result.started) {
        return "cannot start " + m_command.front();
    }
    if (result.exitStatus != status) {
        return "quillon ended with status " + std::to_string(result.exitStatus) + ": " +
               test::ReadFileBytes(log);
    }
    return "";
}

Store QuillonRun::StoreOfRun() const {
    return Store(m_folder.File("store/registry.sqlite3"), m_folder.File("store/settings.key"));
}

// A check that saved every message also noted that it left no temporary file.
bool QuillonRun::PlantIds(const std::string& listing) const {
    StoreWrites writes;
    writes.SetValue(kUidlValueName, kRegBinary, listing);
    writes.SetDword("Partials00", 0);
    RegistryKey key = OpenProgramKey(StoreOfRun());
    return key.Commit(writes);
}

std::string QuillonRun::StoredIds() const {
    const RegistryKey key = OpenProgramKey(StoreOfRun());
    const std::optional<RegistryValue> value = key.QueryValue(kUidlValueName);
    return value ? value->data : std::string();
}

} // namespace quillon::bench
