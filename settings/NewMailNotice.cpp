#include "settings/NewMailNotice.h"

#include "platform/RegistryStore.h"
#include "settings/SettingsStorage.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillon {

namespace {

constexpr std::string_view kValueName = "NotifyNewMail";

} // namespace

bool LoadNotifyNewMail(const Store& store) {
    const std::optional<uint32_t> stored = OpenProgramKey(store).QueryDword(kValueName);
    return !stored || *stored != 0;
}

void SaveNotifyNewMail(const Store& store, bool on) {
    StoreWrites writes;
    AddNotifyNewMailWrite(writes, on);
    CommitProgramWrites(store, writes);
}

void AddNotifyNewMailWrite(StoreWrites& writes, bool on) {
    writes.SetDword(kValueName, on ? 1 : 0);
}

} // namespace quillon
