// Writing new files that never replace an existing one and are on stable storage when written.
#pragma once

#include <string>
#include <string_view>

namespace quillon {

enum class NewFileResult {
    Written,   // created, written completely and flushed to stable storage
    NameTaken, // a file (or any entry) of that name exists; it is left as it was
    Failed,    // could not be created, or a later step failed and the partial file was removed
};

// Creates `path` exclusively with mode 0600, writes all of `bytes`, flushes the file and then the
// entry in its folder to stable storage (the whole file system when the folder cannot be read). A
// failure after the file was created removes it again, so no partial file is left behind.
NewFileResult WriteNewFile(const std::string& path, std::string_view bytes);

} // namespace quillon
