// What both programs do at their start: the application's identity, the store the command line
// chose, and an end before anything starts.
#pragma once

#include "app/CommandLineScreen.h"
#include "platform/Store.h"

#include <optional>

namespace quillon {

class QLCommandLineInfo;

// Name, maker and version as the build set them.
void SetApplicationIdentity();

// The profile's store, or without one the installation's; none for a name that names no profile
// (the command line's screening refuses those first).
std::optional<Store> ChosenStore(const QLCommandLineInfo& info);

// Writes the texts of an end before the start; the program's exit status.
int EndEarly(const EarlyEnd& end);

} // namespace quillon
