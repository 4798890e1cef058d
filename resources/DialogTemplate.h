// Dialog templates as data: every control with its id, kind, text, rectangle (dialog units)
// and style, as the dialog editor would have laid them out.
#pragma once

#include <cstdint>
#include <span>

namespace quillon {

enum class ControlKind {
    Label, // static text
    Edit,
    PushButton,
    CheckBox, // automatic check box
    GroupBox,
    ComboBox, // drop-down list
    ListView, // report view
    TabControl,
    Icon,   // a picture resource shown at icon size (32 x 32 pixels)
    Bitmap, // a picture resource shown at its own size
};

namespace style {
inline constexpr uint32_t Border = 1u << 0;
inline constexpr uint32_t TabStop = 1u << 1;
inline constexpr uint32_t AutoHScroll = 1u << 2; // edit scrolls horizontally as text is typed
inline constexpr uint32_t Password = 1u << 3;    // edit masks its text
inline constexpr uint32_t DigitsOnly = 1u << 4;
inline constexpr uint32_t DefaultButton = 1u << 5;
inline constexpr uint32_t VScroll = 1u << 6;
inline constexpr uint32_t Centered = 1u << 7; // static text centred
inline constexpr uint32_t MultipleSelection = 1u << 8;
} // namespace style

inline constexpr int kNoControlId = -1;

struct ControlTemplate {
    int id; // kNoControlId for labels, group boxes and pictures without an id
    ControlKind kind;
    // UTF-8; "&" marks the mnemonic letter ("&&" is a literal "&"). For Icon and Bitmap: the
    // picture's resource id in decimal (an Icon without one shows the application icon, 128).
    const char* text;
    int x, y, width, height; // dialog units
    uint32_t style;
    std::span<const char* const> initialData = {}; // combo box items, in order
};

struct DialogTemplate {
    int id;
    const char* title; // nullptr for child pages without caption
    const char* fontName;
    int pointSize;
    int width, height;                         // dialog units
    bool childPage;                            // a page inside the settings dialog's tab control
    std::span<const ControlTemplate> controls; // in tab order
};

// The template with this resource id, or nullptr.
const DialogTemplate* FindDialogTemplate(int id);

} // namespace quillon

namespace quillon {

// The templates of the settings dialog and its pages (130 to 135), and of the shell's dialogs
// (About 100, Tip of the Day 138, splash 139). FindDialogTemplate looks in both.
std::span<const DialogTemplate> SettingsDialogTemplates();
std::span<const DialogTemplate> ShellDialogTemplates();

} // namespace quillon
