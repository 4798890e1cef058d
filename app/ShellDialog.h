// What the shell's dialogs share: building from a template and running modally.
#pragma once

#include "app/TemplateControls.h"

class QDialog;

namespace quillon {

// Builds the dialog from template `templateId`; its IDOK and IDCANCEL buttons, when present, end
// the dialog through accept() and reject().
TemplateControls BuildShellDialog(QDialog& dialog, int templateId);

// Runs the dialog modally: IDOK when it was accepted, else IDCANCEL (Escape, the close box, or
// the program closing while it is open).
int RunModal(QDialog& dialog);

} // namespace quillon
