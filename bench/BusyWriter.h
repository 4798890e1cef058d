// Another program writing to the same file system while a check runs: a child process that keeps
// rewriting a file of 256 MiB and never syncs it, as a browser's cache or a build would.
#pragma once

#include <string>
#include <sys/types.h>

namespace quillon::bench {

class BusyWriter {
public:
    // Starts writing `path` at once.
    explicit BusyWriter(std::string path);
    // Stops the writer and removes its file.
    ~BusyWriter();
    BusyWriter(const BusyWriter&) = delete;
    BusyWriter& operator=(const BusyWriter&) = delete;

    bool started() const { return m_pid > 0; }

    static constexpr std::size_t kFileMiB = 256;

private:
    std::string m_path;
    pid_t m_pid = -1;
};

} // namespace quillon::bench
