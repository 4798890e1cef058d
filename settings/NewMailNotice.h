// Whether a check with a window that saved new messages tells the desktop so: the DWORD value
// "NotifyNewMail" beside the settings record, 1 on and 0 off; on when it was never stored.
#pragma once

#include "platform/RegistryStore.h"
#include "platform/Store.h"

namespace quillon {

// The stored choice, or on when there is none. Never reports.
bool LoadNotifyNewMail(const Store& store);

// Stores the choice. Never reports: a failed write leaves the stored value as it was.
void SaveNotifyNewMail(const Store& store, bool on);
// Adds the write of the choice to `writes`.
void AddNotifyNewMailWrite(StoreWrites& writes, bool on);

} // namespace quillon
