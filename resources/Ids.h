// Command, control and resource ids of the application shell.
#pragma once

namespace quillon {

// Commands of the menu, the accelerators and the toolbar.
inline constexpr int ID_SEPARATOR = 0;
inline constexpr int ID_CHECK_MAILBOX = 32771;
inline constexpr int ID_OPTIONS = 32773;
inline constexpr int ID_TIP_OF_THE_DAY = 32775;
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_NEXT_PANE = 57680;
inline constexpr int ID_PREV_PANE = 57681;
inline constexpr int ID_VIEW_TOOLBAR = 59392;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;

// Status bar indicators (their texts are strings of the same ids).
inline constexpr int ID_INDICATOR_CAPS = 59137;
inline constexpr int ID_INDICATOR_NUM = 59138;
inline constexpr int ID_INDICATOR_SCRL = 59139;

// Child windows of the main frame.
inline constexpr int AFX_IDW_TOOLBAR = 59392;
inline constexpr int AFX_IDW_STATUS_BAR = 59393;
inline constexpr int AFX_IDW_PANE_FIRST = 59648;

// Resources: menu, accelerators, toolbar, icon and title strings share 128.
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_TIP = 138;
inline constexpr int IDD_SPLASH = 139;
inline constexpr int IDB_SPLASH = 140;

// Strings.
inline constexpr int IDP_SOCKETS_INIT_FAILED = 104;
inline constexpr int AFX_IDS_APP_TITLE = 57344;
inline constexpr int AFX_IDS_IDLEMESSAGE = 57345;

// Dialog results and controls.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDC_TIP_TEXT = 1012;
inline constexpr int IDC_SHOW_AT_STARTUP = 1013;
inline constexpr int IDC_VERSION = 1017;

} // namespace quillon
