// The real program, as cron runs it, checking once on each crash state, against a server of its
// own that holds what the server held at the cut; then what it left is held against what saving
// every message exactly once leaves. The states run side by side, each in a folder of its own
// that the program sees where the file system under test was mounted.
#pragma once

#include "tests/powercut/CrashStates.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace quillon::test {

class RecoveryRuns {
public:
    // `folder`: where the states are built; `mountPoint`: where the program sees them; `deleted`:
    // the ids the server deleted once the recorded check's QUIT came.
    RecoveryRuns(std::string folder, std::string mountPoint, std::vector<std::string> deleted);
    ~RecoveryRuns();
    RecoveryRuns(const RecoveryRuns&) = delete;
    RecoveryRuns& operator=(const RecoveryRuns&) = delete;

    // Runs every state, `parallel` at a time; one text for each state that broke.
    std::vector<std::string> RunAll(const std::vector<CrashState>& states, std::size_t parallel);

private:
    struct Run;

    std::unique_ptr<Run> Start(const CrashState& state, std::size_t index);
    std::vector<std::string> Problems(Run& run) const;
    // The files of the folder below `root`, sorted, after noting what is wrong with them.
    static std::vector<std::string> ExpectFolder(const std::string& root, const char* folder,
                                                 const std::vector<std::string>& expected,
                                                 std::vector<std::string>& problems);
    void ExpectNoneLost(const std::vector<std::string>& mail,
                        std::vector<std::string>& problems) const;
    static void ExpectStoreEmptied(const std::string& root, std::vector<std::string>& problems);

    std::string m_folder;
    std::string m_mountPoint;
    std::vector<std::string> m_deleted;
};

} // namespace quillon::test
