#include "app/CSendView.h"

#include "app/settings/CSettingsDlg.h"
#include "resources/Ids.h"
#include "session/QLDoc.h"

#include <QKeyEvent>

namespace quillon {

CSendView::CSendView(QLDoc& doc, QWidget* parent) : CEditView(doc, parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAcceptDrops(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    m_commands.OnCommand(ID_CHECK_MAILBOX, [this] { OnCheckMailbox(); });
    m_commands.OnCommand(ID_OPTIONS, [this] { OnOptions(); });
}

void CSendView::OnCheckMailbox() {
    GetDocument().StartCheckByHand();
}

void CSendView::OnOptions() {
    CSettingsDlg dialog(nullptr);
    dialog.SetDocument(&GetDocument());
    dialog.DoModal();
}

bool CSendView::OnChar(const QKeyEvent& event) {
    return !event.text().isEmpty();
}

void CSendView::keyPressEvent(QKeyEvent* event) {
    if (OnChar(*event)) {
        event->accept();
        return;
    }
    CEditView::keyPressEvent(event);
}

// The view takes no text by any other way either: no composed input, no paste, no drop.
void CSendView::inputMethodEvent(QInputMethodEvent* event) {
    event->accept();
}

bool CSendView::canInsertFromMimeData(const QMimeData*) const {
    return false;
}

void CSendView::insertFromMimeData(const QMimeData*) {}

} // namespace quillon
