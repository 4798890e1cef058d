#include "platform/SignalCloser.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace quillon {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile std::sig_atomic_t g_wakeFd = -1;

// The handlers in place before the one instance caught the signals, put back when it goes.
std::array<struct sigaction, std::size(kSignals)> g_previous{};

// Only async-signal-safe calls here.
extern "C" void OnCloseSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_wakeFd, &byte, 1);
    errno = savedErrno;
}

// A hangup the program was started to ignore (nohup) stays ignored: whoever started it asked
// that the program outlive its terminal.
bool CatchSignal(int signal, const struct sigaction& action, struct sigaction& previous) {
    if (::sigaction(signal, nullptr, &previous) != 0) {
        return false;
    }
    if (signal == SIGHUP && previous.sa_handler == SIG_IGN) {
        return true;
    }
    return ::sigaction(signal, &action, nullptr) == 0;
}

} // namespace

SignalCloser::SignalCloser() {
    if (g_wakeFd != -1 || ::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    g_wakeFd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalCloser::OnSignalArrived);

    struct sigaction action {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_active = true;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        m_active = CatchSignal(kSignals[i], action, g_previous[i]) && m_active;
    }
}

SignalCloser::~SignalCloser() {
    if (m_pipe[1] == -1) {
        return;
    }
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    g_wakeFd = -1;
    delete m_notifier;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void SignalCloser::OnSignalArrived() {
    char bytes[64];
    while (::read(m_pipe[0], bytes, sizeof bytes) > 0) {
    }
    emit closeRequested();
}

} // namespace quillon
