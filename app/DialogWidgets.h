// Widgets the dialog builder makes for controls that Qt has no exact counterpart of.
#pragma once

#include <QGroupBox>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QValidator>
#include <QWidget>

class QLineEdit;
class QTabBar;

namespace quillon {

// A tab control: a row of tabs over a framed area. The pages are children of the control that
// their owner places over the area; the client rectangle is the whole control.
class CTabCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CTabCtrl(QWidget* parent);

    int InsertItem(int index, const QString& label);
    void DeleteAllItems();
    int GetItemCount() const;
    int GetCurSel() const; // -1 without tabs
    void SetCurSel(int index);
    QRect GetClientRect() const { return rect(); }
    QTabBar* tabBar() const { return m_wndTabBar; }

signals:
    // The user chose another tab (not sent for SetCurSel).
    void SelChange();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnCurrentChanged();
    void PlaceTabBar();

    QTabBar* m_wndTabBar;
    bool m_bSettingSelection = false;
};

// A group box as a dialog template means it: the title starts at the top of the rectangle, and
// the frame runs from the title's middle line round the rectangle, broken where the title is. The
// box takes no room above the controls it frames beyond the title's upper half.
class DialogGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit DialogGroupBox(const QString& title);

    // In the box's own pixels: the title's place (with a gap on each side; empty without a title)
    // and the frame's outer rectangle.
    QRect TitleRect() const;
    QRect FrameRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The input rule of an edit: digits only when asked, and, for an edit that does not scroll
// horizontally, only as many characters as fit in its visible width.
class EditInputValidator : public QValidator {
public:
    EditInputValidator(QLineEdit* edit, bool digitsOnly, bool fitWidth);
    State validate(QString& input, int& pos) const override;

private:
    int VisibleTextWidth() const;

    QLineEdit* m_edit;
    bool m_digitsOnly;
    bool m_fitWidth;
};

// Moves the focus to a chosen control when the watched widget's mnemonic is pressed: a group
// box's mnemonic goes to the control after it in tab order, as in a dialog box.
class MnemonicForwarder : public QObject {
public:
    MnemonicForwarder(QWidget* watched, QWidget* target);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_target;
};

} // namespace quillon
