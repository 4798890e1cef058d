#include "resources/Menus.h"

#include "resources/Ids.h"

namespace quillon {

namespace {

constexpr MenuItem kFileMenu[] = {
    {"&Check Mailbox\tF5", ID_CHECK_MAILBOX},
    {nullptr, ID_SEPARATOR},
    {"E&xit", ID_APP_EXIT},
};

constexpr MenuItem kViewMenu[] = {
    {"&Toolbar", ID_VIEW_TOOLBAR},
    {"&Status Bar", ID_VIEW_STATUS_BAR},
    {nullptr, ID_SEPARATOR},
    {"&Options...", ID_OPTIONS},
};

constexpr MenuItem kHelpMenu[] = {
    {"&Tip of the Day...", ID_TIP_OF_THE_DAY},
    {"&About Quillon...", ID_APP_ABOUT},
};

constexpr PopupMenu kMainMenu[] = {
    {"&File", kFileMenu},
    {"&View", kViewMenu},
    {"&Help", kHelpMenu},
};

constexpr Accelerator kAccelerators[] = {
    {QKeyCombination(Qt::Key_F5), ID_CHECK_MAILBOX},
    {QKeyCombination(Qt::Key_F6), ID_NEXT_PANE},
    {QKeyCombination(Qt::SHIFT, Qt::Key_F6), ID_PREV_PANE},
};

constexpr ToolBarItem kToolBar[] = {
    {ID_CHECK_MAILBOX, 0},
    {ID_SEPARATOR, -1},
    {ID_APP_ABOUT, 1},
};

} // namespace

std::span<const PopupMenu> MainMenu() {
    return kMainMenu;
}

std::span<const Accelerator> MainAccelerators() {
    return kAccelerators;
}

std::span<const ToolBarItem> MainToolBar() {
    return kToolBar;
}

} // namespace quillon
