#include "app/CMainFrame.h"

#include "app/CSendView.h"
#include "app/CSplashDlg.h"
#include "app/CTipDlg.h"
#include "app/DisplayPlatform.h"
#include "app/MessagePane.h"
#include "app/QLView.h"
#include "app/QtText.h"
#include "resources/Ids.h"
#include "resources/Pictures.h"
#include "resources/Strings.h"
#include "session/QLCommandLineInfo.h"
#include "session/QLDoc.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>

#include <algorithm>
#include <array>
#include <thread>

namespace quillon {

namespace {

constexpr int kInitialWidth = 300;
constexpr int kInitialHeight = 95;
// The upper view gets the client height less this; at the initial size that is nothing.
constexpr int kLowerViewReserve = 150;

} // namespace

CMainFrame::CMainFrame(QLDoc& doc, const QLCommandLineInfo& info, const CommandTable& appCommands,
                       std::chrono::milliseconds splashTime)
    : m_doc(doc), m_info(info), m_appCommands(appCommands), m_splashTime(splashTime) {}

CMainFrame::~CMainFrame() {
    m_doc.SetHost(nullptr);
}

bool CMainFrame::LoadFrame() {
    PreCreateWindow();
    return OnCreateClient() && OnCreate() == 0;
}

void CMainFrame::PreCreateWindow() {
    resize(kInitialWidth, kInitialHeight);
    setWindowIcon(LoadApplicationIconSet());
}

bool CMainFrame::OnCreateClient() {
    m_wndSplitter = new QSplitter(Qt::Vertical, this);
    m_wndSplitter->setObjectName(QStringLiteral("pane%1").arg(AFX_IDW_PANE_FIRST));
    m_pView = new QLView(m_doc, m_wndSplitter);
    m_pSendView = new CSendView(m_doc, m_wndSplitter);
    // The views may shrink to nothing, so the window can keep its small initial height.
    m_wndSplitter->setMinimumSize(1, 1);
    setCentralWidget(m_wndSplitter);
    const int upperHeight = std::max(0, height() - kLowerViewReserve);
    m_wndSplitter->setSizes({upperHeight, std::max(1, height() - upperHeight)});
    for (CEditView* view :
         {static_cast<CEditView*>(m_pView), static_cast<CEditView*>(m_pSendView)}) {
        connect(view, &CEditView::activated, this, &CMainFrame::SetActiveView);
    }
    connect(m_pView, &QLView::ticked, this, &CMainFrame::UpdateCommandStates);
    SetActiveView(m_pSendView);
    m_doc.SetHost(this);
    return true;
}

int CMainFrame::OnCreate() {
    RegisterCommands();
    m_actions = CreateCommandActions(*this, [this](int id) { OnCommand(id); });
    FillMenuBar(*this, m_actions);
    m_wndToolBar = CreateToolBar(*this, m_actions);
    m_wndMessagePane = CreateStatusBar(*this);
    m_wndStatusBar = statusBar();
    // A --check-now run that nobody sees opens nothing: no splash, no Tip of the Day.
    if (!m_info.optCheckNow || !RunsWithoutWindow(m_info.optHidden)) {
        ShowSplashAndQueueTip();
    }
    if (m_info.optSeen) {
        m_doc.ApplyCommandLine(m_info);
    }
    UpdateCommandStates();
    return 0;
}

void CMainFrame::RegisterCommands() {
    // New and Open would replace the document: the frame takes them and does nothing.
    m_commands.OnCommand(ID_FILE_NEW, [] {});
    m_commands.OnCommand(ID_FILE_OPEN, [] {});
    m_commands.OnCommand(ID_TIP_OF_THE_DAY, [this] { OnTipOfTheDay(); });
    m_commands.OnUpdateCommand(ID_CHECK_MAILBOX,
                               [this] { return m_doc.connectionState() == ConnectionState::Idle; });
    m_commands.OnUpdateCommand(ID_OPTIONS, [] { return true; });
    m_commands.OnCommand(ID_VIEW_TOOLBAR, [this] { ToggleBar(m_wndToolBar); });
    m_commands.OnCommand(ID_VIEW_STATUS_BAR, [this] { ToggleBar(m_wndStatusBar); });
    m_commands.OnCommand(ID_NEXT_PANE, [this] { ActivateOtherPane(); });
    m_commands.OnCommand(ID_PREV_PANE, [this] { ActivateOtherPane(); });
}

// The splash stays for its time while nothing else runs; meanwhile the stored flag decides
// whether the Tip of the Day opens once the message loop runs.
void CMainFrame::ShowSplashAndQueueTip() {
    CSplashDlg splash(this);
    splash.Create();
    // Lets the window system map and paint the splash; no input, timer or socket is due yet.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers);
    std::this_thread::sleep_for(m_splashTime);
    if (ShowTipAtStartup(m_doc.store())) {
        PostCommand(ID_TIP_OF_THE_DAY);
    }
}

// The caption is the document's title (empty) and the application's: " - Quillon". A profile
// stands where a document's name would, so that its window reads "work - Quillon".
void CMainFrame::InitialUpdateFrame() {
    const std::string& title = m_info.optProfile ? *m_info.optProfile : m_doc.title();
    setWindowTitle(ToQString(title) + QStringLiteral(" - ") +
                   ToQString(LoadString(AFX_IDS_APP_TITLE)));
    m_pView->OnInitialUpdate();
}

// The active view, the document (which handles no commands), the frame, the application.
std::array<const CommandTable*, 3> CMainFrame::Route() const {
    return {m_pActiveView ? &m_pActiveView->commands() : nullptr, &m_commands, &m_appCommands};
}

bool CMainFrame::OnCommand(int id) {
    const bool handled = RouteCommand(Route(), id);
    UpdateCommandStates();
    return handled;
}

bool CMainFrame::IsCommandEnabled(int id) const {
    return quillon::IsCommandEnabled(Route(), id);
}

void CMainFrame::UpdateCommandStates() {
    for (const auto& [id, action] : m_actions) {
        action->setEnabled(IsCommandEnabled(id));
    }
    if (m_wndToolBar && m_wndStatusBar) {
        m_actions.at(ID_VIEW_TOOLBAR)->setChecked(!m_wndToolBar->isHidden());
        m_actions.at(ID_VIEW_STATUS_BAR)->setChecked(!m_wndStatusBar->isHidden());
    }
}

QAction* CMainFrame::commandAction(int id) const {
    const auto action = m_actions.find(id);
    return action == m_actions.end() ? nullptr : action->second;
}

QString CMainFrame::messageText() const {
    return m_wndMessagePane ? m_wndMessagePane->text() : QString();
}

void CMainFrame::OnTipOfTheDay() {
    CTipDlg dialog(m_doc.store(), nullptr);
    dialog.DoModal();
}

// Two panes: the next one and the previous one are the other one.
void CMainFrame::ActivateOtherPane() {
    CEditView* other = m_pActiveView == m_pView ? static_cast<CEditView*>(m_pSendView)
                                                : static_cast<CEditView*>(m_pView);
    SetActiveView(other);
}

void CMainFrame::ToggleBar(QWidget* bar) {
    bar->setVisible(bar->isHidden());
}

// The active view also holds the focus, so that the window gives it back to that view (and not
// to the first pane) whenever it is activated.
void CMainFrame::SetActiveView(CEditView* view) {
    m_pActiveView = view;
    view->setFocus(Qt::OtherFocusReason);
    UpdateCommandStates();
}

void CMainFrame::PostCommand(int id) {
    QMetaObject::invokeMethod(
        this, [this, id] { OnCommand(id); }, Qt::QueuedConnection);
}

void CMainFrame::SetStatusText(const std::string& text) {
    if (m_wndMessagePane) {
        m_wndMessagePane->SetMessage(ToQString(text));
        m_wndMessagePane->repaint();
    }
    UpdateCommandStates();
    emit statusTextShown(text);
}

void CMainFrame::OnCheckEnded(const CheckReport& report) {
    emit checkEnded(report);
}

void CMainFrame::EndAfterCheck() {
    if (m_pView) {
        m_pView->StopTimer();
    }
    PostCloseRequest();
}

void CMainFrame::BringToFront() {
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    activateWindow();
}

void CMainFrame::ClearSendViews() {
    if (m_pSendView) {
        m_pSendView->clear();
    }
}

void CMainFrame::PostCloseRequest() {
    if (m_pSendView) {
        QMetaObject::invokeMethod(this, &CMainFrame::OnClose, Qt::QueuedConnection);
    }
}

void CMainFrame::OnClose() {
    if (m_bClosed || !m_doc.SaveModified()) {
        return;
    }
    m_bClosed = true;
    if (m_pView) {
        m_pView->StopTimer();
    }
    hide();
    m_doc.SetHost(nullptr);
    m_doc.DeleteContents();
    emit closed();
}

// Menu and toolbar help goes into the message pane; when it ends the pane shows "Ready".
bool CMainFrame::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        if (m_wndMessagePane) {
            m_wndMessagePane->SetMessage(tip.isEmpty() ? ToQString(LoadString(AFX_IDS_IDLEMESSAGE))
                                                       : tip);
        }
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    OnClose();
    event->accept();
}

} // namespace quillon
