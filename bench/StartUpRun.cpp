/*
 * Measures the time to a connection by playing the server's part just far enough to see the client
 * arrive. One listener serves two runs of the same QuillonRun, so the second finds the store left
 * by the first. In each run a helper thread waits for the connection while this thread blocks in
 * Check, and the two meet at the join before the time is used.
 */
#include "bench/StartUpRun.h"

#include "bench/QuillonRun.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

namespace quillon::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Bounds the wait in AwaitConnection, so the join in TimeStartUp returns even if no client
// connects.
constexpr int kWaitMilliseconds = 20000;

// A listening socket on a free loopback port; -1 when none could be made.
int ListenOnLoopback(uint16_t& port) {
    // Close-on-exec keeps the listener from being inherited by the program under test.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 here, so bind lets the kernel choose a free one, and getsockname reads
    // back which it was.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// When the first connection arrived (the kernel has completed it by then); it is closed at once.
std::optional<Clock::time_point> AwaitConnection(int listener) {
    pollfd ready{listener, POLLIN, 0};
    if (::poll(&ready, 1, kWaitMilliseconds) != 1) {
        return std::nullopt;
    }
    // Taken before accepting, so that accepting and closing do not count towards the time.
    const Clock::time_point arrived = Clock::now();
    // Takes the connection off the queue; left there, it would satisfy the next run's poll at
    // once.
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0) {
        ::close(connection);
    }
    return arrived;
}

} // namespace

std::string TimeStartUp(const std::vector<std::string>& command, const std::string& user,
                        const std::string& passwordFile, const std::string& name,
                        ChildResult& result) {
    uint16_t port = 0;
    const int listener = ListenOnLoopback(port);
    if (listener < 0) {
        return "cannot listen on loopback";
    }
    QuillonRun quillon(command, port, user, passwordFile);
    std::string fault;
    for (const bool timed : {false, true}) {
        std::optional<Clock::time_point> connected;
        // Started before the client, because Check returns only after the client has ended.
        std::thread listening([&] { connected = AwaitConnection(listener); });
        ChildResult run;
        const Clock::time_point started = Clock::now();
        fault = quillon.Check(name + (timed ? "" : "-store"), run, 75);
        // `connected` is written by the thread and may be read only after this.
        listening.join();
        if (fault.empty() && !connected) {
            fault = "no connection";
        }
        if (!fault.empty()) {
            break;
        }
        // The timed pass comes last and overwrites the untimed figures.
        result = run;
        result.wallSeconds = std::chrono::duration<double>(*connected - started).count();
    }
    ::close(listener);
    return fault;
}

} // namespace quillon::bench
