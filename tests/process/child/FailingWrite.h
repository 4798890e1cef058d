// Writes that run out of room: the program's own calls of write and copy_file_range are linked to
// the wrappers here (ld --wrap), which fail with ENOSPC on partial files once a budget of bytes
// is spent, as on a full disk. Everything else writes as usual.
#pragma once

#include <cstdint>

namespace quillon::test {

// From now on, partial files may take `bytes` more bytes in all.
void LimitPartialFileWrites(int64_t bytes);

} // namespace quillon::test
