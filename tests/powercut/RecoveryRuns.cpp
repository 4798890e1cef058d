#include "tests/powercut/RecoveryRuns.h"

#include "platform/PartialFile.h"
#include "platform/RegistryStore.h"
#include "platform/Store.h"
#include "session/RetrievalJournalTable.h"
#include "settings/SettingsStorage.h"
#include "tests/powercut/PowerCutScenario.h"
#include "tests/support/EventPump.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestAccount.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>

namespace quillon::test {

namespace {

namespace fs = std::filesystem;

// Far beyond what a check of five messages takes on a loaded machine: only a hang reaches it.
constexpr qint64 kRunDeadlineMs = 120000;

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : "; ") + part;
    }
    return text;
}

} // namespace

struct RecoveryRuns::Run {
    const CrashState* state = nullptr;
    std::string folder;
    ScriptedPop3Server server;
    QProcess program;
    QElapsedTimer clock;
    std::string problem; // why it could not be started
};

RecoveryRuns::RecoveryRuns(std::string folder, std::string mountPoint,
                           std::vector<std::string> deleted)
    : m_folder(std::move(folder)), m_mountPoint(std::move(mountPoint)),
      m_deleted(std::move(deleted)) {}

RecoveryRuns::~RecoveryRuns() = default;

std::unique_ptr<RecoveryRuns::Run> RecoveryRuns::Start(const CrashState& state, std::size_t index) {
    auto run = std::make_unique<Run>();
    run->state = &state;
    run->folder = m_folder + "/" + std::to_string(index);
    Pop3Mailbox mailbox(ScenarioMessages(), kPassword);
    mailbox.OfferPipelining();
    for (const std::string& uid : state.deletionsDone ? m_deleted : std::vector<std::string>()) {
        mailbox.Remove(uid);
    }
    run->server.ServeMailbox(std::move(mailbox));
    run->clock.start();
    if (!fs::create_directories(run->folder) || !WriteImage(state.image, run->folder)) {
        run->problem = "the crash state cannot be built in " + run->folder;
        return run;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUILLON_REGISTRY", Text(m_mountPoint + kStoreFile));
    environment.insert("QUILLON_SETTINGS_KEY_FILE", Text(m_mountPoint + kKeyFile));
    run->program.setProcessEnvironment(environment);
    run->program.start(QUILLON_POWERCUT_RUN_PATH,
                       {Text(run->folder), Text(m_mountPoint), std::getenv("QUILLON_BINARY"),
                        "--check-now", "hidden", "host:127.0.0.1",
                        Text("port:" + std::to_string(run->server.port()))});
    return run;
}

std::vector<std::string> RecoveryRuns::RunAll(const std::vector<CrashState>& states,
                                              std::size_t parallel) {
    std::vector<std::string> broken;
    std::deque<std::size_t> waiting;
    for (std::size_t i = 0; i < states.size(); ++i) {
        waiting.push_back(i);
    }
    std::vector<std::unique_ptr<Run>> running;
    const auto over = [](const std::unique_ptr<Run>& run) {
        return run->program.state() == QProcess::NotRunning ||
               run->clock.hasExpired(kRunDeadlineMs);
    };
    while (!waiting.empty() || !running.empty()) {
        while (running.size() < parallel && !waiting.empty()) {
            running.push_back(Start(states[waiting.front()], waiting.front()));
            waiting.pop_front();
        }
        PumpUntil([&] { return std::any_of(running.begin(), running.end(), over); }, 1000);
        for (auto it = running.begin(); it != running.end();) {
            if (!over(*it)) {
                ++it;
                continue;
            }
            if (const std::vector<std::string> problems = Problems(**it); !problems.empty()) {
                broken.push_back((*it)->state->where + ": " + Joined(problems));
            }
            std::error_code ignored;
            fs::remove_all((*it)->folder, ignored);
            it = running.erase(it);
        }
    }
    return broken;
}

std::vector<std::string> RecoveryRuns::Problems(Run& run) const {
    if (!run.problem.empty()) {
        return {run.problem};
    }
    if (run.program.state() != QProcess::NotRunning) {
        run.program.kill();
        run.program.waitForFinished();
        return {"the program did not end"};
    }
    std::vector<std::string> problems;
    if (run.program.exitStatus() != QProcess::NormalExit || run.program.exitCode() != 0) {
        problems.push_back("exit status " + std::to_string(run.program.exitCode()) + ": " +
                           run.program.readAllStandardError().trimmed().toStdString());
    }
    const std::vector<std::string> mail =
        ExpectFolder(run.folder, kMailFolder, ExpectedMail(), problems);
    ExpectFolder(run.folder, kCopiesFolder, ExpectedCopies(), problems);
    if (run.state->deletionsDone) {
        ExpectNoneLost(mail, problems);
    }
    ExpectStoreEmptied(run.folder, problems);
    if (const std::size_t left = run.server.mailbox().messages().size(); left > 0) {
        problems.push_back(std::to_string(left) + " messages still on the server");
    }
    return problems;
}

// Every message exactly once, byte for byte, and no partial file.
std::vector<std::string> RecoveryRuns::ExpectFolder(const std::string& root, const char* folder,
                                                    const std::vector<std::string>& expected,
                                                    std::vector<std::string>& problems) {
    std::vector<std::string> files;
    std::size_t partials = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root + folder, error)) {
        if (IsPartialFileName(entry.path().filename().string())) {
            ++partials;
        } else {
            files.push_back(ReadFileBytes(entry.path().string()));
        }
    }
    std::sort(files.begin(), files.end());
    if (files != expected) {
        problems.push_back(std::string(folder) + " holds " + DescribeFiles(files));
    }
    if (partials > 0) {
        problems.push_back(std::to_string(partials) + " partial files left in " + folder);
    }
    return files;
}

// A message the server deleted before the cut can only be where the cut left it.
void RecoveryRuns::ExpectNoneLost(const std::vector<std::string>& mail,
                                  std::vector<std::string>& problems) const {
    for (const MailboxMessage& message : ScenarioMessages()) {
        const bool deleted =
            std::find(m_deleted.begin(), m_deleted.end(), message.uid) != m_deleted.end();
        if (deleted && std::find(mail.begin(), mail.end(), message.content) == mail.end()) {
            problems.push_back(message.uid + " was deleted from the server and is lost");
        }
    }
}

void RecoveryRuns::ExpectStoreEmptied(const std::string& root, std::vector<std::string>& problems) {
    const Store store(root + kStoreFile, root + kKeyFile);
    const RegistryKey key = OpenProgramKey(store);
    const std::optional<std::vector<JournalEntry>> journal = ReadJournal(key);
    if (!journal) {
        problems.push_back(std::string("the store cannot be read: ") +
                           DescribeStoreProblem(key.problem()));
    } else if (!journal->empty()) {
        problems.push_back("the journal still holds " + std::to_string(journal->size()) + " rows");
    }
}

} // namespace quillon::test
