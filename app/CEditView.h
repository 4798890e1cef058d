// An edit view of the document: a multi-line edit control with a command table, which tells its
// frame when the user makes it the active view (by focus or by a click).
#pragma once

#include "app/CommandRouter.h"

#include <QPlainTextEdit>

namespace quillon {

class QLDoc;

class CEditView : public QPlainTextEdit {
    Q_OBJECT
public:
    CEditView(QLDoc& doc, QWidget* parent);

    QLDoc& GetDocument() const { return m_doc; }
    const CommandTable& commands() const { return m_commands; }

signals:
    void activated(CEditView* view);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

    CommandTable m_commands;

private:
    QLDoc& m_doc;
};

} // namespace quillon
