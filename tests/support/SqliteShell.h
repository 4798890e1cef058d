// The store as another program sees it: the sqlite3 shell run on its file.
#pragma once

#include <string>

namespace quillon::test {

// What the shell prints for `command` on the file at `path`; a text saying so when it failed.
std::string RunSqlite(const std::string& path, const std::string& command);

} // namespace quillon::test
