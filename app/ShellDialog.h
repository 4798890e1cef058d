// What the shell's dialogs share: building from a template and running modally.
#pragma once

#include "app/TemplateControls.h"

class QDialog;

namespace quillon {

// Builds the dialog from template `templateId`; its IDOK and IDCANCEL buttons, when present, end
// the dialog through accept() and reject().
TemplateControls BuildShellDialog(QDialog& dialog, int templateId);

// A dialog without a parent belongs to the main window shown on screen: the window manager keeps
// it above that window, and it opens centred over it as far as its whole frame stays within the
// screen's available area. The main window is not made its parent:
// the dialog object belongs to its opener, and the main window may go while the dialog runs (the
// program can end during a modal loop). Without a shown main window nothing changes.
void AttachToMainWindow(QDialog& dialog);

// Runs the dialog modally, attached to the main window: IDOK when it was accepted, else IDCANCEL
// (Escape, the close box, or the program closing while it is open).
int RunModal(QDialog& dialog);

} // namespace quillon
