#include "resources/Strings.h"

#include "resources/Ids.h"

namespace quillon {

namespace {

struct StringEntry {
    int id;
    std::string_view text;
};

constexpr StringEntry kStrings[] = {
    {IDR_MAINFRAME, "Quillon\n\nQuillon\n\n\nQuillon.Document\nQuillon Document"},
    {IDP_SOCKETS_INIT_FAILED, "Windows sockets initialization failed."},
    {AFX_IDS_APP_TITLE, "Quillon"},
    {AFX_IDS_IDLEMESSAGE, "Ready"},
    {ID_CHECK_MAILBOX, "Check a Mailbox for New Mail immediately\nCheck Mailbox"},
    {ID_OPTIONS, "Change Quillon settings\nChange Settings"},
    {ID_TIP_OF_THE_DAY, "View the Tip of the Day\nTip of the Day"},
    {ID_APP_ABOUT, "Display information about Quillon\nAbout"},
    {ID_APP_EXIT, "Quit Quillon\nExit"},
    {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
    {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
    {ID_NEXT_PANE, "Switch to the next window pane\nNext Pane"},
    {ID_PREV_PANE, "Switch back to the previous window pane\nPrevious Pane"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
};

} // namespace

std::string_view LoadString(int id) {
    for (const StringEntry& entry : kStrings) {
        if (entry.id == id) {
            return entry.text;
        }
    }
    return {};
}

std::string_view CommandPrompt(int commandId) {
    const std::string_view text = LoadString(commandId);
    return text.substr(0, text.find('\n'));
}

std::string_view CommandToolTip(int commandId) {
    const std::string_view text = LoadString(commandId);
    const std::size_t newline = text.find('\n');
    return newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
}

} // namespace quillon
