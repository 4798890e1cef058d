// The main frame's command actions, menu bar, toolbar and status bar, built from the resource
// tables. Every command is one action, shared by its menu item, its key and its toolbar button.
#pragma once

#include <functional>
#include <map>

class QAction;
class QMainWindow;
class QStatusBar;
class QToolBar;

namespace quillon {

class MessagePane;

using CommandActions = std::map<int, QAction*>;

// One action per command of the menu, the accelerators and the toolbar, owned by `frame` and
// active while it is; `trigger` receives the command id. Texts, keys, status-bar help and tool
// tips come from the tables and the string table.
CommandActions CreateCommandActions(QMainWindow& frame, const std::function<void(int)>& trigger);

void FillMenuBar(QMainWindow& frame, const CommandActions& actions);

// The toolbar with its buttons, docked at the top; it may be moved to any side.
QToolBar* CreateToolBar(QMainWindow& frame, const CommandActions& actions);

// The status bar: the message pane, returned, then the CAP, NUM and SCRL indicators.
MessagePane* CreateStatusBar(QMainWindow& frame);

} // namespace quillon
