// A measurement, not a test: what one check costs per message against a private Dovecot, and the
// peak memory of the program saving one large message.
//
//   quillon_retrieval_bench messages COUNT [remove]   one check of COUNT small messages, in process
//   quillon_retrieval_bench memory MIB PROGRAM         PROGRAM --check-now on a message of MIB MiB,
//                                                      and on an empty mailbox, peak memory of each
//   quillon_retrieval_bench peak PROGRAM [ARG ...]     runs PROGRAM and prints its peak memory
#include "session/QLDoc.h"
#include "settings/SettingsStorage.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/EventPump.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempStore.h"
#include "tests/support/TestAccount.h"

#include <QCoreApplication>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace quillon::test {
namespace {

std::string SmallMessage(int number) {
    return "From: alice@example.org\r\nTo: carol@example.org\r\nSubject: message " +
           std::to_string(number) + "\r\n\r\nA short line of text.\r\n.A dotted line.\r\n";
}

// Sets the settings of the program under test, aimed at the server.
SettingsRecord AimedSettings(uint16_t port, const std::string& folder) {
    SettingsRecord settings;
    SetText(settings.host, "127.0.0.1");
    settings.port = port;
    SetText(settings.userName, kUser);
    SetText(settings.password, kPassword);
    SetText(settings.saveDirectory, folder + "/");
    settings.responseTimeout = 600;
    return settings;
}

int MeasureMessages(int count, bool remove) {
    TempStore store;
    TempDir mail;
    DovecotServer dovecot(kUser, kPassword);
    if (const std::string problem = dovecot.Start(); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        dovecot.Deliver(SmallMessage(i));
    }
    ManualClock clock;
    RecordingHost host;
    QLDoc doc(clock);
    doc.SetHost(&host);
    doc.Settings() = AimedSettings(dovecot.port(), mail.path());
    doc.Settings().removeAfterRetrieval = remove ? 1 : 0;
    const auto started = std::chrono::steady_clock::now();
    doc.StartCheck();
    PumpUntil([&] { return !host.reports.empty(); }, 3'600'000);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    std::printf("%d messages%s: %.0f ms, %.3f ms per message (%s)\n", count,
                remove ? " removed" : "", ms, ms / count, host.LastStatus().c_str());
    return 0;
}

// Runs a program and returns its peak resident memory in KiB; -1 when it did not end well.
long RunAndMeasure(char** argv) {
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", argv[0], status);
        return -1;
    }
    return usage.ru_maxrss;
}

// The peak memory of the program's check. A child's peak includes what its parent held when it
// forked, and this process holds the large message for a while: the program is started from a
// fresh copy of this tool ("peak"), which holds nothing.
long PeakMemoryOf(const std::string& program) {
    int output[2];
    if (pipe(output) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        execl("/proc/self/exe", "quillon_retrieval_bench", "peak", program.c_str(), "--check-now",
              "hidden", nullptr);
        _exit(127);
    }
    close(output[1]);
    char text[32] = {};
    const ssize_t got = read(output[0], text, sizeof text - 1);
    close(output[0]);
    waitpid(child, nullptr, 0);
    return got > 0 ? std::atol(text) : -1;
}

int MeasureMemory(long mebibytes, const std::string& program) {
    TempStore store;
    TempDir mail;
    DovecotServer dovecot(kUser, kPassword);
    if (const std::string problem = dovecot.Start(); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    SaveSettings(AimedSettings(dovecot.port(), mail.path()));
    const long idle = PeakMemoryOf(program);
    std::string message = "From: alice@example.org\r\nSubject: large\r\n\r\n";
    const std::string line = ".a dotted line of a large message, with text to fill it out\r\n";
    while (message.size() < static_cast<std::size_t>(mebibytes) << 20) {
        message += line;
    }
    dovecot.Deliver(message);
    const std::size_t size = message.size();
    message = std::string();
    const long large = PeakMemoryOf(program);
    std::error_code error;
    const auto saved = std::filesystem::file_size(mail.File("QL000001.txt"), error);
    std::printf("peak memory: %ld KiB on an empty mailbox, %ld KiB for a %ld MiB message "
                "(%ld KiB more); %s\n",
                idle, large, mebibytes, large - idle,
                !error && saved == size ? "saved whole" : "NOT SAVED WHOLE");
    return 0;
}

} // namespace
} // namespace quillon::test

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication application(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "messages" && argc > 2) {
        return quillon::test::MeasureMessages(std::atoi(argv[2]),
                                              argc > 3 && std::string(argv[3]) == "remove");
    }
    if (mode == "memory" && argc > 3) {
        return quillon::test::MeasureMemory(std::atol(argv[2]), argv[3]);
    }
    if (mode == "peak" && argc > 2) {
        const long peak = quillon::test::RunAndMeasure(argv + 2);
        std::printf("%ld\n", peak);
        return peak < 0 ? 1 : 0;
    }
    std::fprintf(stderr,
                 "usage: %s messages COUNT [remove] | memory MIB PROGRAM | peak PROGRAM ...\n",
                 argv[0]);
    return 64;
}
