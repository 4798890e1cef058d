// The benchmark's table: for each case and client the medians of its runs, the cost per message,
// and Quillon's ratio to the reference clients.
#pragma once

#include "bench/MailboxBench.h"

#include <cstdio>
#include <vector>

namespace quillon::bench {

void PrintResultTable(const std::vector<CaseResult>& cases, int runs, std::FILE* out);

} // namespace quillon::bench
