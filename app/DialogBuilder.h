// Turns a dialog template into widgets, converting dialog units with the dialog font's metrics.
#pragma once

#include "resources/DialogTemplate.h"

#include <QWidget>

#include <map>

namespace quillon {

// The controls of a built dialog by id (controls without an id are not listed).
using DialogControls = std::map<int, QWidget*>;

// Creates the template's controls as children of `dialog` in tab order, places them, sets the
// dialog's font, size and (for dialogs with a caption) title.
DialogControls BuildDialog(QWidget* dialog, const DialogTemplate& dialogTemplate);

} // namespace quillon
