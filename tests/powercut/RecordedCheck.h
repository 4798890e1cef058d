// The scenario's check (PowerCutScenario.h) recorded on the recording file system: a store and
// folders planted in the folder behind it, the file system mounted, the check run in a process of
// its own against the test's server, the file system unmounted again.
#pragma once

#include "tests/powercut/OperationLog.h"
#include "tests/support/ScriptedPop3Server.h"

#include <QProcess>

#include <cstddef>
#include <string>
#include <vector>

namespace quillon::test {

struct Recording {
    std::vector<Operation> operations;
    std::size_t quitAt = 0;           // operations carried out before QUIT reached the server
    std::vector<std::string> deleted; // the ids the server deleted on that QUIT
};

class RecordedCheck {
public:
    enum class Result { Recorded, Unavailable, Failed };

    // The folder behind the file system, where it is mounted, and its log.
    RecordedCheck(std::string backing, std::string mountPoint, std::string log);
    ~RecordedCheck();
    RecordedCheck(const RecordedCheck&) = delete;
    RecordedCheck& operator=(const RecordedCheck&) = delete;

    // The store, the settings key and the folders, as a clean check against `port` leaves them.
    bool PlantBase(uint16_t port);
    Result Record(ScriptedPop3Server& server, Recording& recording);
    // Why the machine cannot record, or what went wrong.
    const std::string& message() const { return m_message; }

private:
    Result Mount();
    bool Unmount();
    bool RunCheck(ScriptedPop3Server& server, Recording& recording);
    std::size_t OperationsSoFar() const;
    Result Fail(Result result, std::string message);

    std::string m_backing;
    std::string m_mountPoint;
    std::string m_log;
    QProcess m_fs;
    std::string m_message;
};

// Why this machine cannot run the power-cut test (no FUSE device, the tools not built, no mount
// namespace); empty when it can. `scratch` is an empty folder to try a namespace with.
std::string PowerCutUnavailable(const std::string& scratch);

} // namespace quillon::test
