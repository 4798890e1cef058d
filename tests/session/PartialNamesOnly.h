// While one lives, checks make their files under partial names even where the folders allow
// files without a name: for tests of what partial files leave behind.
#pragma once

#include "session/Retrieval.h"

namespace quillon::test {

class PartialNamesOnly {
public:
    PartialNamesOnly() : m_allowed(Retrieval::AllowUnnamedFiles(false)) {}
    ~PartialNamesOnly() { Retrieval::AllowUnnamedFiles(m_allowed); }
    PartialNamesOnly(const PartialNamesOnly&) = delete;
    PartialNamesOnly& operator=(const PartialNamesOnly&) = delete;

private:
    bool m_allowed;
};

} // namespace quillon::test
