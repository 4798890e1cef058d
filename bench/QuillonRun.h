// Quillon as cron runs it, once per call: --check-now without a display, against the private
// server, with a store, a settings key and a mail folder of its own that later calls share.
#pragma once

#include "bench/ChildRun.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <string>

namespace quillon::bench {

class QuillonRun {
public:
    QuillonRun(std::string program, uint16_t port, std::string user, std::string passwordFile);

    // One check; `name` names its log. Empty when it ended with status 0, else the fault.
    std::string Check(const std::string& name, ChildResult& result);
    std::string mailFolder() const { return m_folder.File("mail"); }

private:
    std::string m_program;
    uint16_t m_port;
    std::string m_user;
    std::string m_passwordFile;
    test::TempDir m_folder;
};

} // namespace quillon::bench
