// One check of the real check cycle in a process of its own, for the fault matrix: the document
// loads the settings from the store in the environment, checks once and exits with 0 when the
// check succeeded. It can be made to die at a named stage of saving, as kill -9 would end it, and
// its writes to partial files can run out of room as on a full disk. It names each stage of
// saving it reaches on standard output, a line each. Its clock moves only when the parent writes
// a line on standard input: then every time-out has run out. Its groups of messages can be made
// smaller than the program's, so that a short check commits several.
//
//   quillon_check_child [--kill-at=STAGE:COUNT] [--fail-writes-after=BYTES] [--group-size=N]
#include "platform/Store.h"
#include "session/CheckObserver.h"
#include "session/CommitGroup.h"
#include "session/QLDoc.h"
#include "tests/process/child/FailingWrite.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingHost.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

namespace quillon::test {
namespace {

const std::map<std::string, CheckStage, std::less<>> kStages = {
    {"PieceWritten", CheckStage::PieceWritten},
    {"MessageStaged", CheckStage::MessageStaged},
    {"GroupJournaled", CheckStage::GroupJournaled},
    {"FileNamed", CheckStage::FileNamed},
    {"GroupNamed", CheckStage::GroupNamed},
    {"QuitAcknowledged", CheckStage::QuitAcknowledged},
    {"StoreWritten", CheckStage::StoreWritten},
};

// Each stage reached goes to standard output as a line of its name, written at once so that a kill
// loses none: the fault matrix sends the pieces of a message one at a time by these lines.
void TellStage(CheckStage stage) {
    for (const auto& [name, value] : kStages) {
        if (value == stage) {
            const std::string line = name + "\n";
            [[maybe_unused]] const ssize_t written =
                ::write(STDOUT_FILENO, line.data(), line.size());
        }
    }
}

// Tells every stage, and dies at the COUNT-th time the stage is reached, with nothing cleaned up.
class KillingObserver final : public CheckObserver {
public:
    void KillAt(CheckStage stage, int count) {
        m_stage = stage;
        m_left = count;
    }
    void OnStage(CheckStage stage) override {
        TellStage(stage);
        if (m_left > 0 && stage == m_stage && --m_left == 0) {
            std::raise(SIGKILL);
        }
    }

private:
    CheckStage m_stage = CheckStage::PieceWritten;
    int m_left = 0;
};

bool ParseKill(std::string_view value, KillingObserver& observer) {
    const std::size_t colon = value.find(':');
    const auto stage = kStages.find(value.substr(0, colon));
    if (colon == std::string_view::npos || stage == kStages.end()) {
        return false;
    }
    observer.KillAt(stage->second, std::atoi(std::string(value.substr(colon + 1)).c_str()));
    return true;
}

bool ParseArguments(int argc, char** argv, KillingObserver& observer) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--kill-at=")) {
            if (!ParseKill(argument.substr(10), observer)) {
                return false;
            }
        } else if (argument.starts_with("--fail-writes-after=")) {
            LimitPartialFileWrites(std::atoll(std::string(argument.substr(20)).c_str()));
        } else if (argument.starts_with("--group-size=")) {
            const long size = std::atol(std::string(argument.substr(13)).c_str());
            if (size <= 0) {
                return false;
            }
            CommitGroup::SetMessageLimit(static_cast<std::size_t>(size));
        } else {
            return false;
        }
    }
    return true;
}

// Each line on standard input lets every time-out run out.
void ExpireTimeoutsOnInput(QLDoc& doc, ManualClock& clock, QSocketNotifier& input) {
    QObject::connect(&input, &QSocketNotifier::activated, [&doc, &clock, &input] {
        char line[64];
        if (::read(STDIN_FILENO, line, sizeof line) <= 0) {
            input.setEnabled(false);
            return;
        }
        const SettingsRecord& settings = doc.Settings();
        clock.Advance(int64_t{settings.connectionTimeout} + settings.responseTimeout + 1);
        doc.Tick();
    });
}

} // namespace
} // namespace quillon::test

int main(int argc, char** argv) {
    using namespace quillon;
    using namespace quillon::test;
    QCoreApplication application(argc, argv);
    KillingObserver observer;
    if (!ParseArguments(argc, argv, observer)) {
        std::fprintf(stderr,
                     "usage: %s [--kill-at=STAGE:COUNT] [--fail-writes-after=BYTES] "
                     "[--group-size=N]\n",
                     argv[0]);
        return 64;
    }
    ManualClock clock;
    RecordingHost host;
    // The parent names the store in the environment, as for the program itself.
    const Store store = Store::FromEnvironment();
    QLDoc doc(clock, store);
    doc.SetHost(&host);
    doc.SetEndOnConnectError(true);
    doc.UseFileWorker();
    doc.SetCheckObserver(&observer);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    ExpireTimeoutsOnInput(doc, clock, input);
    doc.StartCheck();
    while (host.reports.empty()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    doc.DeleteContents();
    const CheckReport& report = host.reports.front();
    std::fprintf(stderr, "check ended: %s (%s)\n", report.status.c_str(), report.cause.c_str());
    return report.outcome == CheckOutcome::Succeeded ? 0 : 10 + static_cast<int>(report.outcome);
}
