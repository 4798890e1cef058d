// The main frame's menu, accelerator table and toolbar (resource 128) as data.
#pragma once

#include <QKeyCombination>

#include <span>

namespace quillon {

// One menu item; a null text is a separator. "&" marks the key letter, "\t" starts the key text.
struct MenuItem {
    const char* text;
    int commandId;
};

struct PopupMenu {
    const char* title;
    std::span<const MenuItem> items;
};

struct Accelerator {
    QKeyCombination key;
    int commandId;
};

// One toolbar item: a command, or ID_SEPARATOR. `image` is the button's index in the strip.
struct ToolBarItem {
    int commandId;
    int image;
};

inline constexpr int kToolBarButtonWidth = 16;
inline constexpr int kToolBarButtonHeight = 15;

std::span<const PopupMenu> MainMenu();
std::span<const Accelerator> MainAccelerators();
std::span<const ToolBarItem> MainToolBar();

} // namespace quillon
