#include "app/FrameBars.h"

#include "app/MessagePane.h"
#include "app/QtText.h"
#include "resources/Ids.h"
#include "resources/Menus.h"
#include "resources/Pictures.h"
#include "resources/Strings.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

namespace quillon {

namespace {

QAction* ActionFor(QMainWindow& frame, CommandActions& actions, int id,
                   const std::function<void(int)>& trigger) {
    QAction*& action = actions[id];
    if (!action) {
        action = new QAction(ToQString(CommandToolTip(id)), &frame);
        action->setData(id);
        action->setStatusTip(ToQString(CommandPrompt(id)));
        action->setToolTip(ToQString(CommandToolTip(id)));
        QObject::connect(action, &QAction::triggered, &frame, [trigger, id] { trigger(id); });
        frame.addAction(action);
    }
    return action;
}

QPixmap ToolBarImage(const QPixmap& strip, int image) {
    return strip.copy(image * kToolBarButtonWidth, 0, kToolBarButtonWidth, kToolBarButtonHeight);
}

void AddPane(QStatusBar& bar, QLabel* pane, bool permanent) {
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (permanent) {
        pane->setMinimumWidth(pane->sizeHint().width());
        bar.addPermanentWidget(pane);
    } else {
        bar.addWidget(pane, 1);
    }
}

} // namespace

CommandActions CreateCommandActions(QMainWindow& frame, const std::function<void(int)>& trigger) {
    CommandActions actions;
    for (const PopupMenu& menu : MainMenu()) {
        for (const MenuItem& item : menu.items) {
            if (item.text) {
                ActionFor(frame, actions, item.commandId, trigger)
                    ->setText(QString::fromUtf8(item.text));
            }
        }
    }
    for (const Accelerator& accelerator : MainAccelerators()) {
        ActionFor(frame, actions, accelerator.commandId, trigger)->setShortcut(accelerator.key);
    }
    const QPixmap strip = LoadToolBarStrip();
    for (const ToolBarItem& item : MainToolBar()) {
        if (item.commandId != ID_SEPARATOR) {
            ActionFor(frame, actions, item.commandId, trigger)
                ->setIcon(ToolBarImage(strip, item.image));
        }
    }
    actions[ID_VIEW_TOOLBAR]->setCheckable(true);
    actions[ID_VIEW_STATUS_BAR]->setCheckable(true);
    return actions;
}

void FillMenuBar(QMainWindow& frame, const CommandActions& actions) {
    for (const PopupMenu& popup : MainMenu()) {
        QMenu* menu = frame.menuBar()->addMenu(QString::fromUtf8(popup.title));
        for (const MenuItem& item : popup.items) {
            if (item.text) {
                menu->addAction(actions.at(item.commandId));
            } else {
                menu->addSeparator();
            }
        }
    }
}

QToolBar* CreateToolBar(QMainWindow& frame, const CommandActions& actions) {
    auto* toolBar = new QToolBar(&frame);
    toolBar->setObjectName(QStringLiteral("toolbar%1").arg(AFX_IDW_TOOLBAR));
    toolBar->setIconSize(QSize(kToolBarButtonWidth, kToolBarButtonHeight));
    toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    for (const ToolBarItem& item : MainToolBar()) {
        if (item.commandId == ID_SEPARATOR) {
            toolBar->addSeparator();
        } else {
            toolBar->addAction(actions.at(item.commandId));
        }
    }
    frame.addToolBar(Qt::TopToolBarArea, toolBar);
    return toolBar;
}

MessagePane* CreateStatusBar(QMainWindow& frame) {
    auto* bar = new QStatusBar(&frame);
    bar->setObjectName(QStringLiteral("statusbar%1").arg(AFX_IDW_STATUS_BAR));
    frame.setStatusBar(bar);
    auto* messagePane = new MessagePane(ToQString(LoadString(AFX_IDS_IDLEMESSAGE)));
    AddPane(*bar, messagePane, false);
    // The key states are not known here, so the indicators are shown greyed.
    for (const int indicator : {ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL}) {
        auto* pane = new QLabel(ToQString(LoadString(indicator)));
        AddPane(*bar, pane, true);
        pane->setEnabled(false);
    }
    return messagePane;
}

} // namespace quillon
