// The lower view and the active one: stays empty, and handles "Check Mailbox" and "Options".
#pragma once

#include "app/CEditView.h"

namespace quillon {

class CSendView final : public CEditView {
    Q_OBJECT
public:
    CSendView(QLDoc& doc, QWidget* parent);

    void OnCheckMailbox();
    void OnOptions();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Swallows a typed character (Backspace, Tab and Enter included); false for other keys.
    bool OnChar(const QKeyEvent& event);
};

} // namespace quillon
