// The main window: menu, accelerators, toolbar, status bar, and the two views in a splitter.
// It reports the checks' status texts, decides which commands are enabled, and owns the one
// close path of the program.
#pragma once

#include "app/CommandRouter.h"
#include "app/FrameBars.h"
#include "session/DocumentHost.h"

#include <QMainWindow>

#include <array>
#include <chrono>
#include <string>

class QSplitter;

namespace quillon {

class CEditView;
class CSendView;
class MessagePane;
class QLCommandLineInfo;
class QLDoc;
class QLView;

class CMainFrame final : public QMainWindow, public DocumentHost {
    Q_OBJECT
public:
    // `appCommands` is the application's command table, the last stop of every command's route.
    CMainFrame(QLDoc& doc, const QLCommandLineInfo& info, const CommandTable& appCommands,
               std::chrono::milliseconds splashTime);
    ~CMainFrame() override;

    // Creates the views, bars and commands, shows the splash, queues the Tip of the Day when it
    // is switched on and applies the command line. False when a part could not be created.
    bool LoadFrame();
    // The caption, and the views' initial update, which starts the timer.
    void InitialUpdateFrame();

    // Routes a command as its menu item, key or toolbar button does; false when nothing on the
    // route handles it. The enabled states are refreshed afterwards.
    bool OnCommand(int id);
    bool IsCommandEnabled(int id) const;
    // The one place that decides which commands are enabled (and which bar toggles are checked).
    void UpdateCommandStates();

    // The close path of the close box, "Exit", the close request and the signals: the views stop,
    // the window hides, the document is closed down (its connection dropped, its settings stored
    // when a check was attempted), then closed() is emitted. Runs once.
    void OnClose();

    QLView* upperView() const { return m_pView; }
    CSendView* sendView() const { return m_pSendView; }
    CEditView* GetActiveView() const { return m_pActiveView; }
    QAction* commandAction(int id) const;
    QString messageText() const;

    // Ends a run after its one check: the timer stops at once, so nothing more is started or
    // timed out, and the close request follows.
    void EndAfterCheck();
    // Shows the window in front of the others, restored if it was minimised (a click on the notice
    // of new mail).
    void BringToFront();

    // DocumentHost
    void SetStatusText(const std::string& text) override;
    void ClearSendViews() override;
    void PostCloseRequest() override;
    void OnCheckEnded(const CheckReport& report) override;

signals:
    void closed();
    // After the status line shows the text.
    void statusTextShown(const std::string& text);
    void checkEnded(const CheckReport& report);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::array<const CommandTable*, 3> Route() const;
    void PreCreateWindow();
    bool OnCreateClient();
    int OnCreate();
    void RegisterCommands();
    void ShowSplashAndQueueTip();
    void OnTipOfTheDay();
    void ActivateOtherPane();
    void ToggleBar(QWidget* bar);
    void SetActiveView(CEditView* view);
    void PostCommand(int id);

    QLDoc& m_doc;
    const QLCommandLineInfo& m_info;
    const CommandTable& m_appCommands;
    const std::chrono::milliseconds m_splashTime;
    CommandTable m_commands;
    CommandActions m_actions;
    QSplitter* m_wndSplitter = nullptr;
    QStatusBar* m_wndStatusBar = nullptr;
    MessagePane* m_wndMessagePane = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    QLView* m_pView = nullptr;
    CSendView* m_pSendView = nullptr;
    CEditView* m_pActiveView = nullptr;
    bool m_bClosed = false;
};

} // namespace quillon
