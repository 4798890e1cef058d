#include "app/WindowlessRun.h"

#include "app/ExitStatus.h"
#include "platform/FileSafety.h"
#include "platform/SocketLayer.h"
#include "resources/Ids.h"
#include "resources/Strings.h"
#include "session/QLDoc.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <string>
#include <utility>

namespace quillon {

namespace {

// As often as the upper view's timer ticks in a run with a window.
constexpr int kTickMilliseconds = 1000;

} // namespace

WindowlessRun::WindowlessRun(const Store& store, QLCommandLineInfo info,
                             WindowlessRunOptions options)
    : m_store(store), m_info(std::move(info)), m_options(std::move(options)) {
    m_tick.setInterval(kTickMilliseconds);
    QObject::connect(&m_tick, &QTimer::timeout, &m_context, [this] { m_doc->Tick(); });
}

WindowlessRun::~WindowlessRun() {
    if (m_doc) {
        m_doc->SetHost(nullptr);
    }
}

// The order of the application's start: the socket layer, the options, the store's safety, the
// document with the command line applied, then the run's own start.
bool WindowlessRun::Start() {
    const bool socketsReady = m_options.initSockets ? m_options.initSockets() : InitSocketLayer();
    if (!socketsReady) {
        // What the message box of a run on a headless platform writes.
        std::fprintf(stderr, "%s: %s\n", std::string(LoadString(AFX_IDS_APP_TITLE)).c_str(),
                     std::string(LoadString(IDP_SOCKETS_INIT_FAILED)).c_str());
        return false;
    }
    if (!m_info.optRefused.empty()) {
        std::fprintf(stderr, "quillon: %s\n", m_info.optRefused.c_str());
        m_startFailureStatus = kExitUsage;
        return false;
    }
    if (!StoreIsSafe()) {
        m_startFailureStatus = kExitConfig;
        return false;
    }
    if (m_info.optAuthorize) {
        return StartDeviceSignIn();
    }
    const Clock& clock = m_options.clock ? *m_options.clock : m_systemClock;
    m_doc = std::make_unique<QLDoc>(clock, m_store);
    m_doc->UseFileWorker();
    m_doc->SetHost(this);
    if (m_info.optSeen) {
        m_doc->ApplyCommandLine(m_info);
    }
    m_doc->OnNewDocument();
    m_tick.start();
    m_run = std::make_unique<UnattendedRun>(m_info, true, m_options.writeLine);
    m_run->OnStarted(m_doc->Settings());
    if (m_info.optCheckNow) {
        // Nobody waits for a refused connection's time-out; the hold-off and schedule do not
        // apply.
        m_doc->SetEndOnConnectError(true);
        QMetaObject::invokeMethod(
            &m_context, [this] { m_doc->StartCheck(); }, Qt::QueuedConnection);
    }
    return true;
}

// Settings that another user could have written could run their programs as this user: such a
// store is neither read nor written, and nothing runs.
bool WindowlessRun::StoreIsSafe() const {
    const std::string why = WhyStoreIsUnsafe(m_store);
    if (why.empty()) {
        return true;
    }
    std::fprintf(stderr, "quillon: The settings store %s is not safe: %s\n", m_store.path().c_str(),
                 why.c_str());
    return false;
}

bool WindowlessRun::StartDeviceSignIn() {
    const Clock& clock = m_options.clock ? *m_options.clock : m_systemClock;
    m_doc = std::make_unique<QLDoc>(clock, m_store);
    if (const std::optional<StoreRead>& problem = m_doc->storeProblem()) {
        WriteLine("the settings store " + problem->path + " cannot be read: " + problem->problem);
        m_startFailureStatus = kExitConfig;
        return false;
    }
    m_doc->ApplyCommandLine(m_info);
    m_deviceSignIn = std::make_unique<DeviceSignIn>(
        *m_doc, [this](const std::string& line) { WriteLine(line); });
    m_deviceSignIn->Start([this](int status) {
        m_signInStatus = status;
        QCoreApplication::exit(status);
    });
    return true;
}

void WindowlessRun::WriteLine(const std::string& line) const {
    if (m_options.writeLine) {
        m_options.writeLine(line);
    } else {
        std::fprintf(stderr, "quillon: %s\n", line.c_str());
    }
}

int WindowlessRun::Run() {
    if (m_deviceSignIn) {
        return m_signInStatus ? *m_signInStatus : QCoreApplication::exec();
    }
    int status = 0;
    if (!m_closed) {
        status = QCoreApplication::exec();
    }
    Close(); // in case the loop ended some other way
    return m_run && m_run->exitStatus() ? *m_run->exitStatus() : status;
}

void WindowlessRun::Close() {
    if (m_deviceSignIn) {
        m_signInStatus = m_signInStatus.value_or(kExitTempFail);
        QCoreApplication::exit(*m_signInStatus);
        return;
    }
    if (m_closed || !m_doc) {
        return;
    }
    m_closed = true;
    m_tick.stop();
    m_doc->SetHost(nullptr);
    m_doc->DeleteContents();
    if (m_run) {
        m_run->OnClosing();
    }
    if (QThread::currentThread()->loopLevel() > 0) {
        QCoreApplication::exit(0);
    }
}

void WindowlessRun::SetStatusText(const std::string& text) {
    if (m_run) {
        m_run->OnStatusText(text);
    }
}

void WindowlessRun::PostCloseRequest() {
    QMetaObject::invokeMethod(
        &m_context, [this] { Close(); }, Qt::QueuedConnection);
}

// The run's one check has ended: nothing more is started or timed out, and the close follows.
void WindowlessRun::OnCheckEnded(const CheckReport& report) {
    if (m_run && m_run->OnCheckEnded(report)) {
        m_tick.stop();
        PostCloseRequest();
    }
}

} // namespace quillon
