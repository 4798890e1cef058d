#include "app/settings/CSettingsPage.h"

#include "app/MessageBox.h"
#include "app/settings/CSettingsDlg.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace quillon {

CSettingsPage::CSettingsPage(QWidget* parent, CSettingsDlg* owner, int templateId)
    : QWidget(parent), m_pOwner(owner), m_controls(*this, templateId) {
    hide();
}

bool CSettingsPage::Create() {
    return m_controls.Build() && OnInitDialog();
}

void CSettingsPage::OnOK() {
    m_pOwner->OnOK();
}

void CSettingsPage::OnCancel() {
    m_pOwner->OnCancel();
}

SettingsRecord& CSettingsPage::Settings() const {
    return m_pOwner->Settings();
}

int CSettingsPage::MessageBox(const QString& text, const QString& title, unsigned type) {
    return ShowMessageBox(this, text, title, type);
}

// Keys the focused control leaves unhandled come here: Enter is the dialog's OK and Escape its
// Cancel, whichever page holds the focus.
void CSettingsPage::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        OnOK();
    } else if (plain && event->key() == Qt::Key_Escape) {
        event->accept();
        OnCancel();
    } else {
        QWidget::keyPressEvent(event);
    }
}

void CSettingsPage::closeEvent(QCloseEvent* event) {
    event->ignore();
    OnCancel();
}

} // namespace quillon
