// The settings dialog (130) and its pages: Directories (131), Mailbox (132), Filter (133),
// Security (134) and Advanced (135). Rectangles in dialog units, controls in tab order.
#include "resources/DialogTemplate.h"
#include "resources/Ids.h"

namespace quillon {

namespace {

using namespace style;

constexpr const char* kDialogFont = "MS Sans Serif";
constexpr int kDialogPointSize = 8;

constexpr uint32_t kEditStyle = Border | TabStop | AutoHScroll;
constexpr uint32_t kNumberEditStyle = Border | TabStop | DigitsOnly; // no horizontal scrolling
constexpr uint32_t kDropDownStyle = VScroll | TabStop;

constexpr ControlTemplate kSettingsDlgControls[] = {
    {kNoControlId, ControlKind::Icon, "128", 319, 12, 20, 20, 0},
    {IDC_SETTINGS_TABS, ControlKind::TabControl, nullptr, 13, 7, 264, 350, 0},
    {IDOK, ControlKind::PushButton, "OK", 294, 325, 50, 14, TabStop | DefaultButton},
    {IDCANCEL, ControlKind::PushButton, "Cancel", 294, 344, 50, 14, TabStop},
};

constexpr ControlTemplate kDirectoriesPageControls[] = {
    {kNoControlId, ControlKind::GroupBox, "Default Action", 5, 6, 227, 80, 0},
    {kNoControlId, ControlKind::Label, "&Directory", 10, 31, 64, 10, 0},
    {IDC_DIRECTORIES_DIRECTORY, ControlKind::Edit, nullptr, 82, 31, 141, 12, kEditStyle},
    {kNoControlId, ControlKind::Label, "Filename &Suffix", 7, 98, 64, 10, 0},
    {IDC_DIRECTORIES_SUFFIX, ControlKind::Edit, nullptr, 79, 97, 41, 12, kEditStyle},
    {kNoControlId, ControlKind::Label,
     "Quillon will save all messages into this directory, unless a filter is matched.", 11, 52, 212,
     27, 0},
    {IDC_DIRECTORIES_SAVE_INTO, ControlKind::CheckBox, "Save messages into directory", 13, 18, 178,
     10, TabStop},
};

// The keyring box sits under the password, inside its group, which grows to hold it; the rest of
// the page moves down by as much.
constexpr ControlTemplate kMailboxPageControls[] = {
    {kNoControlId, ControlKind::GroupBox, "POP Mail Server Settings", 4, 6, 209, 72, 0},
    {kNoControlId, ControlKind::Label, "&Mail Server", 12, 18, 64, 10, 0},
    {IDC_MAILBOX_SERVER, ControlKind::Edit, nullptr, 84, 17, 116, 12, kEditStyle},
    {kNoControlId, ControlKind::Label, "&User Name", 12, 35, 64, 10, 0},
    {IDC_MAILBOX_USER_NAME, ControlKind::Edit, nullptr, 84, 34, 116, 12, kEditStyle},
    {kNoControlId, ControlKind::Label, "&Password", 12, 53, 64, 10, 0},
    {IDC_MAILBOX_PASSWORD, ControlKind::Edit, nullptr, 84, 52, 116, 12, kEditStyle | Password},
    {IDC_MAILBOX_KEYRING, ControlKind::CheckBox, "&Keep the password in the system keyring", 12, 65,
     190, 10, TabStop},
    {kNoControlId, ControlKind::GroupBox, "Message Download", 4, 80, 209, 47, 0},
    {kNoControlId, ControlKind::Label, "Check &Frequency", 12, 92, 63, 13, 0},
    {IDC_MAILBOX_FREQUENCY, ControlKind::Edit, nullptr, 80, 90, 36, 13, kNumberEditStyle},
    {kNoControlId, ControlKind::Label, "minutes", 122, 92, 40, 11, 0},
    {IDC_MAILBOX_REMOVE_MAIL, ControlKind::CheckBox,
     "&Remove Mail from Server after successful retrieval", 16, 109, 184, 10, TabStop},
    {IDC_MAILBOX_AUTO_CHECK, ControlKind::CheckBox, "&Enable Automatic Mailbox Checking", 7, 135,
     192, 12, TabStop},
};

constexpr const char* kMessageFields[] = {"Content-Type", "Date", "From",
                                          "Subject",      "To",   "X-Priority"};
constexpr const char* kFilterActions[] = {"Copy to Directory", "Delete From Mailbox",
                                          "Execute Program", "Ignore"};

constexpr ControlTemplate kFilterPageControls[] = {
    {kNoControlId, ControlKind::Label, "&Message Field", 8, 12, 47, 9, 0},
    {IDC_FILTER_FIELD, ControlKind::ComboBox, nullptr, 60, 9, 94, 95, kDropDownStyle,
     kMessageFields},
    {kNoControlId, ControlKind::Label, "&Contents", 8, 28, 47, 9, 0},
    {IDC_FILTER_CONTENTS, ControlKind::Edit, nullptr, 60, 25, 94, 13, kEditStyle},
    {kNoControlId, ControlKind::Label, "Ac&tion", 7, 43, 47, 9, 0},
    {IDC_FILTER_ADD, ControlKind::PushButton, "&Add", 201, 11, 35, 14, TabStop},
    {IDC_FILTER_DELETE, ControlKind::PushButton, "Delete", 201, 35, 35, 14, TabStop},
    {IDC_FILTER_LIST, ControlKind::ListView, nullptr, 8, 82, 235, 75,
     Border | TabStop | MultipleSelection},
    {kNoControlId, ControlKind::GroupBox, "Filter", 3, 0, 245, 161, 0},
    {kNoControlId, ControlKind::Label, "&Directory/ Program", 7, 56, 47, 18, 0},
    {IDC_FILTER_TARGET, ControlKind::Edit, nullptr, 60, 57, 122, 13, kEditStyle},
    {IDC_FILTER_ACTION, ControlKind::ComboBox, nullptr, 60, 41, 94, 95, kDropDownStyle,
     kFilterActions},
};

constexpr ControlTemplate kAdvancedPageControls[] = {
    {kNoControlId, ControlKind::GroupBox, "&Server Connection", 7, 9, 179, 58, 0},
    {kNoControlId, ControlKind::Label, "&Connection Timeout", 15, 22, 69, 9, 0},
    {IDC_ADVANCED_CONNECTION_TIMEOUT, ControlKind::Edit, nullptr, 93, 20, 25, 15, kNumberEditStyle},
    {kNoControlId, ControlKind::Label, "seconds", 123, 22, 42, 10, 0},
    {kNoControlId, ControlKind::Label, "&Response Timeout", 15, 40, 69, 9, 0},
    {IDC_ADVANCED_RESPONSE_TIMEOUT, ControlKind::Edit, nullptr, 93, 38, 25, 15, kNumberEditStyle},
    {kNoControlId, ControlKind::Label, "seconds", 123, 40, 42, 10, 0},
    {IDC_ADVANCED_NOTIFY, ControlKind::CheckBox, "&Notify me of new messages", 7, 76, 179, 10,
     TabStop},
};

// The items in the order of the connection security's stored numbers: none, STLS, POP3S.
constexpr const char* kSecurityModes[] = {"None (plain POP3)", "STLS (TLS after connecting)",
                                          "POP3S (TLS from the start)"};

// The items in the order of the login methods' stored numbers (see settings/LoginMethod.h).
constexpr const char* kSignInMethods[] = {"User name and password (USER, PASS)",
                                          "The strongest the server offers", "APOP",
                                          "SASL with the mechanism below", "OAuth 2.0"};
constexpr const char* kSaslMechanismItems[] = {"SCRAM-SHA-256", "SCRAM-SHA-1", "CRAM-MD5", "PLAIN",
                                               "LOGIN"};
// The items in the order of the providers' numbers: Microsoft, Google, Other.
constexpr const char* kOAuthProviders[] = {"Microsoft", "Google", "Other"};

constexpr ControlTemplate kSecurityPageControls[] = {
    {kNoControlId, ControlKind::GroupBox, "Connection Security", 4, 4, 240, 72, 0},
    {kNoControlId, ControlKind::Label, "&Security", 12, 17, 60, 10, 0},
    {IDC_SECURITY_MODE, ControlKind::ComboBox, nullptr, 76, 15, 160, 60, kDropDownStyle,
     kSecurityModes},
    {kNoControlId, ControlKind::Label, "P&ort", 12, 33, 60, 10, 0},
    {IDC_SECURITY_PORT, ControlKind::Edit, nullptr, 76, 31, 30, 13, kNumberEditStyle},
    {IDC_SECURITY_EXPLANATION, ControlKind::Label, nullptr, 12, 48, 224, 26, 0},
    {kNoControlId, ControlKind::GroupBox, "Trusted Certificates", 4, 80, 240, 58, 0},
    {kNoControlId, ControlKind::Label, "&Certificate File", 12, 91, 100, 10, 0},
    {IDC_SECURITY_CERTIFICATES, ControlKind::Edit, nullptr, 12, 102, 168, 12, kEditStyle},
    {IDC_SECURITY_BROWSE, ControlKind::PushButton, "&Browse...", 186, 101, 50, 14, TabStop},
    {kNoControlId, ControlKind::Label,
     "Empty: the system's certificate authorities vouch for the server. A PEM file: only its "
     "certificates do.",
     12, 118, 224, 18, 0},
    {kNoControlId, ControlKind::GroupBox, "Sign-in", 4, 142, 240, 56, 0},
    {kNoControlId, ControlKind::Label, "Sign-&in", 12, 155, 78, 10, 0},
    {IDC_SECURITY_SIGN_IN, ControlKind::ComboBox, nullptr, 92, 153, 144, 80, kDropDownStyle,
     kSignInMethods},
    {kNoControlId, ControlKind::Label, "&Mechanism", 12, 169, 78, 10, 0},
    {IDC_SECURITY_MECHANISM, ControlKind::ComboBox, nullptr, 92, 167, 90, 80, kDropDownStyle,
     kSaslMechanismItems},
    {kNoControlId, ControlKind::Label, "Pass&word command", 12, 183, 78, 10, 0},
    {IDC_SECURITY_PASSWORD_COMMAND, ControlKind::Edit, nullptr, 92, 181, 144, 12, kEditStyle},
    {kNoControlId, ControlKind::GroupBox, "OAuth 2.0", 4, 202, 240, 124, 0},
    {kNoControlId, ControlKind::Label, "Pro&vider", 12, 215, 78, 10, 0},
    {IDC_SECURITY_PROVIDER, ControlKind::ComboBox, nullptr, 92, 213, 90, 60, kDropDownStyle,
     kOAuthProviders},
    {IDC_SECURITY_SIGN_IN_NOW, ControlKind::PushButton, "Sig&n in...", 186, 212, 50, 14, TabStop},
    {kNoControlId, ControlKind::Label, "Client I&D", 12, 229, 78, 10, 0},
    {IDC_SECURITY_CLIENT_ID, ControlKind::Edit, nullptr, 92, 227, 144, 12, kEditStyle},
    {kNoControlId, ControlKind::Label, "Client s&ecret", 12, 243, 78, 10, 0},
    {IDC_SECURITY_CLIENT_SECRET, ControlKind::Edit, nullptr, 92, 241, 144, 12,
     kEditStyle | Password},
    {kNoControlId, ControlKind::Label, "&Authorization URL", 12, 257, 78, 10, 0},
    {IDC_SECURITY_AUTHORIZATION_URL, ControlKind::Edit, nullptr, 92, 255, 144, 12, kEditStyle},
    {kNoControlId, ControlKind::Label, "&Token URL", 12, 271, 78, 10, 0},
    {IDC_SECURITY_TOKEN_URL, ControlKind::Edit, nullptr, 92, 269, 144, 12, kEditStyle},
    {kNoControlId, ControlKind::Label, "Device &URL", 12, 285, 78, 10, 0},
    {IDC_SECURITY_DEVICE_URL, ControlKind::Edit, nullptr, 92, 283, 144, 12, kEditStyle},
    {kNoControlId, ControlKind::Label, "Sco&pe", 12, 299, 78, 10, 0},
    {IDC_SECURITY_SCOPE, ControlKind::Edit, nullptr, 92, 297, 144, 12, kEditStyle},
    {IDC_SECURITY_SIGN_IN_STATE, ControlKind::Label, nullptr, 12, 313, 224, 10, 0},
};

constexpr DialogTemplate kSettingsTemplates[] = {
    {IDD_SETTINGS, "Quillon - Settings", kDialogFont, kDialogPointSize, 351, 365, false,
     kSettingsDlgControls},
    {IDD_DIRECTORIES_PAGE, nullptr, kDialogFont, kDialogPointSize, 240, 150, true,
     kDirectoriesPageControls},
    {IDD_MAILBOX_PAGE, nullptr, kDialogFont, kDialogPointSize, 220, 150, true,
     kMailboxPageControls},
    {IDD_FILTER_PAGE, nullptr, kDialogFont, kDialogPointSize, 253, 165, true, kFilterPageControls},
    {IDD_SECURITY_PAGE, nullptr, kDialogFont, kDialogPointSize, 250, 330, true,
     kSecurityPageControls},
    {IDD_ADVANCED_PAGE, nullptr, kDialogFont, kDialogPointSize, 220, 150, true,
     kAdvancedPageControls},
};

} // namespace

std::span<const DialogTemplate> SettingsDialogTemplates() {
    return kSettingsTemplates;
}

} // namespace quillon
