// Quillon as cron runs it, once per call: --check-now without a display, against the private
// server, with a store, a settings key and a mail folder of its own that later calls share.
#pragma once

#include "bench/ChildRun.h"
#include "platform/Store.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillon::bench {

class QuillonRun {
public:
    // `command` is the program, after the words of a wrapper if there is one.
    QuillonRun(std::vector<std::string> command, uint16_t port, std::string user,
               std::string passwordFile);

    // One check; `name` names its log. Empty when it ended with `status`, else the fault.
    std::string Check(const std::string& name, ChildResult& result, int status = 0);
    std::string mailFolder() const { return m_folder.File("mail"); }
    // Writes `listing` as the ids the store knows, as a check that saved them all leaves them.
    bool PlantIds(const std::string& listing) const;
    // The ids the store knows now; empty when it holds none.
    std::string StoredIds() const;

private:
    Store StoreOfRun() const;

    std::vector<std::string> m_command;
    uint16_t m_port;
    std::string m_user;
    std::string m_passwordFile;
    test::TempDir m_folder;
};

} // namespace quillon::bench
