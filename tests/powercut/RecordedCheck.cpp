#include "tests/powercut/RecordedCheck.h"

#include "platform/RegistryStore.h"
#include "platform/Store.h"
#include "settings/SettingsStorage.h"
#include "tests/powercut/PowerCutScenario.h"
#include "tests/support/EventPump.h"
#include "tests/support/TempDir.h"

#include <QProcessEnvironment>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quillon::test {

namespace {

namespace fs = std::filesystem;

constexpr int kMountDeadlineMs = 20000;
constexpr int kCheckDeadlineMs = 60000;

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

std::string ErrorsOf(QProcess& process) {
    return process.readAllStandardError().toStdString();
}

bool Finish(QProcess& process, int deadlineMs) {
    return PumpUntil([&process] { return process.state() == QProcess::NotRunning; }, deadlineMs);
}

} // namespace

std::string PowerCutUnavailable(const std::string& scratch) {
#ifndef QUILLON_POWERCUT_FS_PATH
    (void)scratch;
    return "built without libfuse3 (the Debian package libfuse3-dev)";
#else
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        return std::string("no FUSE device: /dev/fuse: ") + std::strerror(errno);
    }
    fs::create_directories(scratch + "/from");
    fs::create_directories(scratch + "/onto");
    QProcess probe;
    probe.start(QUILLON_POWERCUT_RUN_PATH,
                {Text(scratch + "/from"), Text(scratch + "/onto"), "/bin/true"});
    if (!Finish(probe, kMountDeadlineMs) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0) {
        return "no private mount namespace for the crash states: " + ErrorsOf(probe);
    }
    return {};
#endif
}

RecordedCheck::RecordedCheck(std::string backing, std::string mountPoint, std::string log)
    : m_backing(std::move(backing)), m_mountPoint(std::move(mountPoint)), m_log(std::move(log)) {}

RecordedCheck::~RecordedCheck() {
    Unmount();
}

RecordedCheck::Result RecordedCheck::Fail(Result result, std::string message) {
    m_message = std::move(message);
    return result;
}

// As a clean check leaves the store: the settings, no ids, the mark clear.
bool RecordedCheck::PlantBase(uint16_t port) {
    std::error_code error;
    for (const char* folder : {kMailFolder, kCopiesFolder}) {
        fs::create_directories(m_backing + folder, error);
    }
    fs::create_directories(m_mountPoint, error);
    const Store store(m_backing + kStoreFile, m_backing + kKeyFile);
    SaveSettings(store, ScenarioSettings(m_mountPoint, port));
    RegistryKey key = OpenProgramKey(store);
    return !error && key.SetValue("UIDL00", kRegBinary, "") && key.SetDword("Partials00", 0);
}

RecordedCheck::Result RecordedCheck::Record(ScriptedPop3Server& server, Recording& recording) {
    if (const Result mounted = Mount(); mounted != Result::Recorded) {
        return mounted;
    }
    const bool ran = RunCheck(server, recording);
    const std::string checkProblem = m_message;
    if (!Unmount()) {
        return Fail(Result::Failed,
                    checkProblem + " the recording file system did not end well: " + m_message);
    }
    if (!ran) {
        return Fail(Result::Failed, checkProblem);
    }
    std::optional<std::vector<Operation>> operations = DecodeOperations(ReadFileBytes(m_log));
    if (!operations) {
        return Fail(Result::Failed, "the log of the recording file system is not one");
    }
    recording.operations = std::move(*operations);
    return Result::Recorded;
}

RecordedCheck::Result RecordedCheck::Mount() {
#ifdef QUILLON_POWERCUT_FS_PATH
    m_fs.start(QUILLON_POWERCUT_FS_PATH, {Text(m_backing), Text(m_mountPoint), Text(m_log)});
    PumpUntil([this] { return m_fs.canReadLine() || m_fs.state() == QProcess::NotRunning; },
              kMountDeadlineMs);
    if (m_fs.canReadLine() && m_fs.readLine().trimmed() == "mounted") {
        return Result::Recorded;
    }
    const std::string errors = ErrorsOf(m_fs);
    Unmount();
    return Fail(Result::Unavailable, "the FUSE file system cannot be mounted: " + errors);
#else
    return Fail(Result::Unavailable, "built without libfuse3");
#endif
}

// The file system unmounts itself when told to end. Should it have ended any other way, its mount
// is taken away here: this test made it.
bool RecordedCheck::Unmount() {
    if (m_fs.state() != QProcess::NotRunning) {
        m_fs.terminate();
        if (!Finish(m_fs, kMountDeadlineMs)) {
            m_fs.kill();
            Finish(m_fs, kMountDeadlineMs);
        }
    }
    if (m_fs.exitStatus() == QProcess::NormalExit && m_fs.exitCode() == 0) {
        return true;
    }
    m_message = "exit status " + std::to_string(m_fs.exitCode()) + ": " + ErrorsOf(m_fs);
    ::umount2(m_mountPoint.c_str(), MNT_DETACH);
    return false;
}

std::size_t RecordedCheck::OperationsSoFar() const {
    return DecodeOperations(ReadFileBytes(m_log)).value_or(std::vector<Operation>()).size();
}

bool RecordedCheck::RunCheck(ScriptedPop3Server& server, Recording& recording) {
    server.SetCommandObserver([this, &recording](const std::string& line) {
        if (line == "QUIT") {
            recording.quitAt = OperationsSoFar();
        }
    });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUILLON_REGISTRY", Text(m_mountPoint + kStoreFile));
    environment.insert("QUILLON_SETTINGS_KEY_FILE", Text(m_mountPoint + kKeyFile));
    QProcess check;
    check.setProcessEnvironment(environment);
    check.start(QUILLON_POWERCUT_CHECK_PATH,
                {Text("--group-size=" + std::to_string(kScenarioGroupSize))});
    const bool ended = Finish(check, kCheckDeadlineMs);
    server.SetCommandObserver({});
    if (!ended) {
        check.kill();
        Finish(check, kCheckDeadlineMs);
    }
    if (!ended || check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0) {
        m_message = "the recorded check did not succeed: " + ErrorsOf(check);
        return false;
    }
    for (const MailboxMessage& message : ScenarioMessages()) {
        const auto& left = server.mailbox().messages();
        if (std::none_of(left.begin(), left.end(),
                         [&message](const MailboxMessage& m) { return m.uid == message.uid; })) {
            recording.deleted.push_back(message.uid);
        }
    }
    return true;
}

} // namespace quillon::test
