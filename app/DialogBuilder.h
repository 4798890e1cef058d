// Turns a dialog template into widgets, converting dialog units with the dialog font's metrics.
#pragma once

#include "resources/DialogTemplate.h"

#include <QFont>
#include <QRect>
#include <QWidget>

#include <map>

namespace quillon {

// The controls of a built dialog by id (controls without an id are not listed).
using DialogControls = std::map<int, QWidget*>;

// Creates the template's controls as children of `dialog` in tab order, places them, sets the
// dialog's font, size and (for dialogs with a caption) title.
//
// Controls become: Label QLabel (word-wrapped; a "&" mnemonic makes it the buddy of the edit,
// combo box or list it labels), Edit QLineEdit, PushButton QPushButton, CheckBox QCheckBox,
// GroupBox DialogGroupBox (behind the controls it frames), ComboBox QComboBox (items from the
// initial data), ListView QTreeWidget without columns, TabControl CTabCtrl, Icon and Bitmap
// QLabel with the picture.
DialogControls BuildDialog(QWidget* dialog, const DialogTemplate& dialogTemplate);

// The horizontal and vertical dialog base units of a font, in pixels: the average width of the
// 52 letters A-Z and a-z, rounded, and the font's height.
struct DialogBaseUnits {
    int x;
    int y;
};

// The font a template names at its point size; an unknown family (such as "MS Sans Serif")
// falls back to the system's sans-serif font.
QFont DialogFont(const DialogTemplate& dialogTemplate);

DialogBaseUnits BaseUnitsOf(const QFont& font);

// Dialog units to pixels: x * base.x / 4 and y * base.y / 8, each rounded.
QRect MapDialogRect(const DialogBaseUnits& base, const QRect& dialogUnits);

} // namespace quillon
