// The name a saved message gets in its folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace quillon::test {

// The name of the message saved with file number `number` and the default suffix:
// "QL000001.txt".
inline std::string SavedFileName(uint32_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "QL%06u.txt", static_cast<unsigned>(number));
    return name;
}

} // namespace quillon::test
