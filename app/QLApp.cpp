#include "app/QLApp.h"

#include "app/CAboutDlg.h"
#include "app/CMainFrame.h"
#include "app/DisplayPlatform.h"
#include "app/ExitStatus.h"
#include "app/MessageBox.h"
#include "app/NewMailNotice.h"
#include "app/QtText.h"
#include "platform/FileSafety.h"
#include "platform/SocketLayer.h"
#include "resources/Ids.h"
#include "resources/Pictures.h"
#include "resources/Strings.h"
#include "session/QLDoc.h"

#include <QApplication>
#include <QThread>

#include <cstdio>
#include <utility>

namespace quillon {

QLApp::QLApp(std::vector<std::string> args, const Store& store, QLAppOptions options)
    : m_args(std::move(args)), m_store(store), m_options(std::move(options)) {
    m_commands.OnCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
    // Exit takes the main window's close path.
    m_commands.OnCommand(ID_APP_EXIT, [this] { CloseMainWindow(); });
}

QLApp::~QLApp() = default;

bool QLApp::InitInstance() {
    const bool socketsReady = m_options.initSockets ? m_options.initSockets() : InitSocketLayer();
    if (!socketsReady) {
        ShowMessageBox(nullptr, ToQString(LoadString(IDP_SOCKETS_INIT_FAILED)),
                       ToQString(LoadString(AFX_IDS_APP_TITLE)), kMbOk);
        return false;
    }
    // The main window may stay hidden: closing the last dialog on screen must not end the run.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Dialogs opened without a parent show the application's icon.
    QGuiApplication::setWindowIcon(LoadApplicationIconSet());
    ParseCommandLine();
    if (!m_cmdInfo.optRefused.empty()) {
        std::fprintf(stderr, "quillon: %s\n", m_cmdInfo.optRefused.c_str());
        m_startFailureStatus = kExitUsage;
        return false;
    }
    if (!StoreIsSafe()) {
        m_startFailureStatus = kExitConfig;
        return false;
    }
    if (!OnFileNew()) {
        return false;
    }
    if (m_cmdInfo.optHidden) {
        m_pMainWnd->hide();
    } else {
        m_pMainWnd->show();
        m_pMainWnd->repaint();
    }
    StartRun();
    return true;
}

// Settings that another user could have written could run their programs as this user: such a
// store is neither read nor written, and nothing runs.
bool QLApp::StoreIsSafe() const {
    const std::string why = WhyStoreIsUnsafe(m_store);
    if (why.empty()) {
        return true;
    }
    const std::string text = "The settings store " + m_store.path() + " is not safe: " + why;
    if (RunsWithoutWindow(m_cmdInfo.optHidden)) {
        std::fprintf(stderr, "quillon: %s\n", text.c_str());
    } else {
        ShowMessageBox(nullptr, ToQString(text), ToQString(LoadString(AFX_IDS_APP_TITLE)),
                       kMbOk | kMbIconHand);
    }
    return false;
}

void QLApp::ParseCommandLine() {
    if (m_options.commandLine) {
        m_cmdInfo = *m_options.commandLine;
        return;
    }
    std::vector<const char*> argv;
    for (const std::string& arg : m_args) {
        argv.push_back(arg.c_str());
    }
    m_cmdInfo.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// The document, then the frame with its views, the new document's initialisation, and the
// views' initial update.
bool QLApp::OnFileNew() {
    const Clock& clock = m_options.clock ? *m_options.clock : m_systemClock;
    m_pDocument = std::make_unique<QLDoc>(clock, m_store);
    m_pDocument->UseFileWorker();
    m_pMainWnd =
        std::make_unique<CMainFrame>(*m_pDocument, m_cmdInfo, m_commands, m_options.splashTime);
    QObject::connect(m_pMainWnd.get(), &CMainFrame::closed, m_pMainWnd.get(),
                     [this] { OnMainFrameClosed(); });
    if (!m_pMainWnd->LoadFrame() || !m_pDocument->OnNewDocument()) {
        return false;
    }
    m_pMainWnd->InitialUpdateFrame();
    return true;
}

void QLApp::StartRun() {
    m_run = std::make_unique<UnattendedRun>(m_cmdInfo, RunsWithoutWindow(m_cmdInfo.optHidden),
                                            m_options.writeLine);
    QObject::connect(m_pMainWnd.get(), &CMainFrame::statusTextShown, m_pMainWnd.get(),
                     [this](const std::string& text) { m_run->OnStatusText(text); });
    QObject::connect(m_pMainWnd.get(), &CMainFrame::checkEnded, m_pMainWnd.get(),
                     [this](const CheckReport& report) { OnCheckEnded(report); });
    m_run->OnStarted(m_pDocument->Settings());
    if (!m_cmdInfo.optCheckNow) {
        StartNotices();
        return;
    }
    // Nobody waits for a refused connection's time-out; the hold-off and schedule do not apply.
    m_pDocument->SetEndOnConnectError(true);
    QMetaObject::invokeMethod(
        m_pMainWnd.get(), [this] { m_pDocument->StartCheck(); }, Qt::QueuedConnection);
}

void QLApp::OnCheckEnded(const CheckReport& report) {
    if (m_run->OnCheckEnded(report)) {
        m_pMainWnd->EndAfterCheck();
    }
    if (m_notifier && report.newMail.count > 0 && m_pDocument->notifyNewMail()) {
        m_notifier->Show(NewMailNotice(report.newMail, m_cmdInfo.optProfile));
    }
}

// Nobody would see a notice of a run without a window, and a --check-now run ends before its
// notice could be clicked. Clicking brings the window to the front.
void QLApp::StartNotices() {
    if (RunsWithoutWindow(m_cmdInfo.optHidden)) {
        return;
    }
    m_notifier = std::make_unique<DesktopNotifier>(m_options.notificationBus);
    m_notifier->SetOnClicked([this] {
        if (m_pMainWnd && !m_bMainFrameClosed) {
            m_pMainWnd->BringToFront();
        }
    });
}

int QLApp::Run() {
    int status = 0;
    if (!m_bMainFrameClosed) {
        status = QApplication::exec();
    }
    CloseMainWindow(); // in case the loop ended some other way
    return m_run && m_run->exitStatus() ? *m_run->exitStatus() : status;
}

void QLApp::CloseMainWindow() {
    if (m_pMainWnd) {
        m_pMainWnd->OnClose();
    }
}

// Ends every running loop, modal dialogs' included, so the close ends the program whatever is
// open. Before the loop runs there is nothing to end: Run() then returns at once.
void QLApp::OnMainFrameClosed() {
    m_bMainFrameClosed = true;
    if (m_run) {
        m_run->OnClosing();
    }
    if (QThread::currentThread()->loopLevel() > 0) {
        QCoreApplication::exit(0);
    }
}

void QLApp::OnAppAbout() {
    CAboutDlg dialog;
    dialog.DoModal();
}

} // namespace quillon
