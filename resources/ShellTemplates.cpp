// The shell's dialogs: About (100), Tip of the Day (138) and the splash screen (139).
// Rectangles in dialog units, controls in tab order.
#include "resources/DialogTemplate.h"
#include "resources/Ids.h"

namespace quillon {

namespace {

using namespace style;

constexpr const char* kDialogFont = "MS Sans Serif";
constexpr int kDialogPointSize = 8;

constexpr ControlTemplate kAboutControls[] = {
    {kNoControlId, ControlKind::Icon, "128", 21, 57, 20, 20, 0},
    {kNoControlId, ControlKind::Label, "Copyright (C) 1998", 108, 91, 65, 18, 0},
    {IDOK, ControlKind::PushButton, "Close", 126, 61, 32, 14, TabStop | DefaultButton},
    {kNoControlId, ControlKind::Label, "All rights reserved.", 108, 113, 73, 8, 0},
    {kNoControlId, ControlKind::Label,
     "Information about Quillon can be found at www.example.com/quillon", 20, 20, 148, 18, 0},
    {kNoControlId, ControlKind::GroupBox, "Quillon", 8, 7, 167, 78, 0},
    {kNoControlId, ControlKind::Label, "Version", 9, 111, 29, 10, 0},
    {IDC_ABOUT_VERSION, ControlKind::Label, "", 38, 110, 25, 10, 0},
};

constexpr ControlTemplate kTipControls[] = {
    {IDOK, ControlKind::PushButton, "Close", 189, 116, 50, 14, TabStop | DefaultButton},
    {IDC_TIP_TEXT, ControlKind::Label, "Tip of the day", 41, 46, 190, 60, 0},
    {IDC_TIP_SHOW_AT_STARTUP, ControlKind::CheckBox, "&Show Tip of Startup", 47, 116, 132, 12,
     TabStop},
    {kNoControlId, ControlKind::Icon, "128", 211, 5, 18, 17, 0},
    {kNoControlId, ControlKind::Label, "Tip Of The Day", 4, 7, 98, 14, Centered},
};

constexpr ControlTemplate kSplashControls[] = {
    {kNoControlId, ControlKind::Bitmap, "140", 0, 1, 333, 123, 0},
};

constexpr DialogTemplate kShellTemplates[] = {
    {IDD_ABOUTBOX, "About Quillon", kDialogFont, kDialogPointSize, 183, 130, false, kAboutControls},
    {IDD_TIP, "Quillon Tip of the Day", "Comic Sans MS", kDialogPointSize, 249, 138, false,
     kTipControls},
    {IDD_SPLASH, nullptr, kDialogFont, kDialogPointSize, 336, 126, false, kSplashControls},
};

} // namespace

std::span<const DialogTemplate> ShellDialogTemplates() {
    return kShellTemplates;
}

} // namespace quillon
