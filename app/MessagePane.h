// The status bar's message pane: it takes the room the bar has, and a text longer than that is
// cut with an ellipsis where the pane ends instead of widening the window.
#pragma once

#include <QLabel>

namespace quillon {

class MessagePane final : public QLabel {
    Q_OBJECT
public:
    explicit MessagePane(const QString& text);

    // Sets the text (text() keeps it whole) and redraws; a text that is cut is also the tool tip.
    void SetMessage(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect TextArea() const;
    void UpdateToolTip();
};

} // namespace quillon
