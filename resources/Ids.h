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
inline constexpr int IDB_SPLASH = 140;

// Dialog templates.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_SETTINGS = 130;
inline constexpr int IDD_DIRECTORIES_PAGE = 131;
inline constexpr int IDD_MAILBOX_PAGE = 132;
inline constexpr int IDD_FILTER_PAGE = 133;
inline constexpr int IDD_SECURITY_PAGE = 134;
inline constexpr int IDD_ADVANCED_PAGE = 135;
inline constexpr int IDD_TIP = 138;
inline constexpr int IDD_SPLASH = 139;

// Strings.
inline constexpr int IDP_SOCKETS_INIT_FAILED = 104;
inline constexpr int AFX_IDS_APP_TITLE = 57344;
inline constexpr int AFX_IDS_IDLEMESSAGE = 57345;

// Dialog results, and the buttons that end a dialog with them.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Controls, by dialog. Each template numbers its own controls, so one number may name
// different controls on different pages.
inline constexpr int IDC_SETTINGS_TABS = 1006;

inline constexpr int IDC_MAILBOX_SERVER = 1000;
inline constexpr int IDC_MAILBOX_USER_NAME = 1001;
inline constexpr int IDC_MAILBOX_PASSWORD = 1002;
inline constexpr int IDC_MAILBOX_FREQUENCY = 1003;
inline constexpr int IDC_MAILBOX_REMOVE_MAIL = 1004;
inline constexpr int IDC_MAILBOX_AUTO_CHECK = 1015;
inline constexpr int IDC_MAILBOX_KEYRING = 1023;

inline constexpr int IDC_DIRECTORIES_SUFFIX = 1008;
inline constexpr int IDC_DIRECTORIES_DIRECTORY = 1009;
inline constexpr int IDC_DIRECTORIES_SAVE_INTO = 1015;

inline constexpr int IDC_FILTER_LIST = 1010;
inline constexpr int IDC_FILTER_FIELD = 1011;
inline constexpr int IDC_FILTER_CONTENTS = 1012;
inline constexpr int IDC_FILTER_ACTION = 1013;
inline constexpr int IDC_FILTER_DELETE = 1014;
inline constexpr int IDC_FILTER_ADD = 1015;
inline constexpr int IDC_FILTER_TARGET = 1016;

inline constexpr int IDC_ADVANCED_CONNECTION_TIMEOUT = 1014;
inline constexpr int IDC_ADVANCED_RESPONSE_TIMEOUT = 1015;
inline constexpr int IDC_ADVANCED_NOTIFY = 1030;

inline constexpr int IDC_SECURITY_MODE = 1018;
inline constexpr int IDC_SECURITY_PORT = 1019;
inline constexpr int IDC_SECURITY_EXPLANATION = 1020;
inline constexpr int IDC_SECURITY_CERTIFICATES = 1021;
inline constexpr int IDC_SECURITY_BROWSE = 1022;
inline constexpr int IDC_SECURITY_SIGN_IN = 1023;
inline constexpr int IDC_SECURITY_MECHANISM = 1024;
inline constexpr int IDC_SECURITY_PASSWORD_COMMAND = 1025;
inline constexpr int IDC_SECURITY_PROVIDER = 1026;
inline constexpr int IDC_SECURITY_SIGN_IN_NOW = 1027;
inline constexpr int IDC_SECURITY_CLIENT_ID = 1028;
inline constexpr int IDC_SECURITY_CLIENT_SECRET = 1029;
inline constexpr int IDC_SECURITY_AUTHORIZATION_URL = 1030;
inline constexpr int IDC_SECURITY_TOKEN_URL = 1031;
inline constexpr int IDC_SECURITY_DEVICE_URL = 1032;
inline constexpr int IDC_SECURITY_SCOPE = 1033;
inline constexpr int IDC_SECURITY_SIGN_IN_STATE = 1034;

inline constexpr int IDC_TIP_TEXT = 1012;
inline constexpr int IDC_TIP_SHOW_AT_STARTUP = 1013;

inline constexpr int IDC_ABOUT_VERSION = 1017;

} // namespace quillon
