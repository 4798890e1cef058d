// The start-up row: how soon a cron run is connected. Quillon checks a loopback port on which
// the benchmark listens; the time runs from the start of the run to the connection the listener
// sees, which it then closes (Quillon ends with status 75).
#pragma once

#include "bench/ChildRun.h"

#include <string>
#include <vector>

namespace quillon::bench {

// `command` is the program, after the words of a wrapper if there is one. An untimed run first
// makes the store, as a cron user's earlier runs have; `result` then holds the timed run's CPU
// time and peak, with the time to its connection as its wall time. Empty when all went as
// expected, else the fault.
std::string TimeStartUp(const std::vector<std::string>& command, const std::string& user,
                        const std::string& passwordFile, const std::string& name,
                        ChildResult& result);

} // namespace quillon::bench
