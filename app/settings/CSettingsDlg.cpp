#include "app/settings/CSettingsDlg.h"

#include "app/DialogWidgets.h"
#include "app/MessageBox.h"
#include "app/QtText.h"
#include "app/ShellDialog.h"
#include "app/settings/CAdvancedPage.h"
#include "app/settings/CDirectoriesPage.h"
#include "app/settings/CFilterPage.h"
#include "app/settings/CMailboxPage.h"
#include "app/settings/CSecurityPage.h"
#include "resources/Ids.h"
#include "session/QLDoc.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

namespace quillon {

namespace {

// Pages sit inside the tab control's client area, below the row of tabs (pixels).
constexpr int kPageLeft = 2;
constexpr int kPageTop = 32;
constexpr int kPageWidthMargin = 4;
constexpr int kPageHeightMargin = 34;

constexpr const char* kTabLabels[] = {"Mailbox", "Directories", "Filter", "Advanced", "Security"};

} // namespace

CSettingsDlg::CSettingsDlg(QWidget* parent) : QDialog(parent), m_controls(*this, IDD_SETTINGS) {
    m_controls.Build();
    m_tabCtrl = m_controls.FindControl<CTabCtrl>(IDC_SETTINGS_TABS);
    m_btnOK = m_controls.FindControl<QPushButton>(IDOK);
    m_btnCancel = m_controls.FindControl<QPushButton>(IDCANCEL);
    connect(m_btnOK, &QPushButton::clicked, this, &CSettingsDlg::OnOK);
    connect(m_btnCancel, &QPushButton::clicked, this, &CSettingsDlg::OnCancel);
    connect(m_tabCtrl, &CTabCtrl::SelChange, this, &CSettingsDlg::OnSelChangeTab);
    AddPageKeys();
}

CSettingsDlg::~CSettingsDlg() {
    DestroyWindow();
}

SettingsRecord& CSettingsDlg::Settings() const {
    return m_pDocument->Settings();
}

CSettingsPage* CSettingsDlg::page(int slot) const {
    return slot >= 0 && slot < kPageSlots ? m_pages[slot] : nullptr;
}

int CSettingsDlg::DoModal() {
    if (!m_pDocument || !m_controls.IsBuilt()) {
        return IDCANCEL;
    }
    quillon::AttachToMainWindow(*this);
    OnInitDialog();
    const int result = exec();
    DestroyWindow();
    return result == Accepted ? IDOK : IDCANCEL;
}

bool CSettingsDlg::OnInitDialog() {
    for (int i = 0; i < static_cast<int>(std::size(kTabLabels)); ++i) {
        m_tabCtrl->InsertItem(i, QString::fromUtf8(kTabLabels[i]));
    }
    CreatePages();
    PlacePagesBeforeButtons();
    SelectPage(0);
    FocusFirstControl(m_pages[0]);
    return true;
}

// The default focus: the first control in tab order, which is on the shown page.
void CSettingsDlg::FocusFirstControl(QWidget* page) {
    for (QWidget* w = nextInFocusChain(); page && w && w != this; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
            w->isVisibleTo(this) && w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void CSettingsDlg::CreatePages() {
    m_pages[0] = new CMailboxPage(m_tabCtrl, this);
    m_pages[1] = new CDirectoriesPage(m_tabCtrl, this);
    m_pages[2] = new CFilterPage(m_tabCtrl, this);
    m_pages[3] = new CAdvancedPage(m_tabCtrl, this);
    m_pages[4] = new CSecurityPage(m_tabCtrl, this);
    const QRect client = m_tabCtrl->GetClientRect();
    for (CSettingsPage* page : m_pages) {
        if (page) {
            page->Create();
            page->setGeometry(kPageLeft, kPageTop, client.width() - kPageWidthMargin,
                              client.height() - kPageHeightMargin);
        }
    }
}

// Tab goes through the shown page's controls first, then OK and Cancel, and the dialog opens
// with the focus on the page's first control.
void CSettingsDlg::PlacePagesBeforeButtons() {
    QWidget* last = nullptr;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        for (CSettingsPage* page : m_pages) {
            if (page && page->isAncestorOf(w)) {
                last = w;
            }
        }
    }
    if (last) {
        QWidget::setTabOrder(last, m_btnOK);
        QWidget::setTabOrder(m_btnOK, m_btnCancel);
    }
}

void CSettingsDlg::SelectPage(int index) {
    for (int slot = 0; slot < kPageSlots; ++slot) {
        if (m_pages[slot] && slot != index) {
            m_pages[slot]->hide();
        }
    }
    m_tabCtrl->SetCurSel(index);
    if (CSettingsPage* shown = page(index)) {
        shown->show();
    }
}

void CSettingsDlg::OnSelChangeTab() {
    const int selected = m_tabCtrl->GetCurSel();
    if (selected != -1) {
        SelectPage(selected);
    }
}

// The keys of every tabbed dialog, from whichever control has the focus: Ctrl+Tab and
// Ctrl+PageDown show the next page, Ctrl+Shift+Tab and Ctrl+PageUp the previous one.
void CSettingsDlg::AddPageKeys() {
    const std::pair<QKeyCombination, int> keys[] = {
        {Qt::CTRL | Qt::Key_Tab, 1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, -1},
        {Qt::CTRL | Qt::Key_PageDown, 1},
        {Qt::CTRL | Qt::Key_PageUp, -1},
    };
    for (const auto& [key, step] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this, step = step] { OnPageKey(step); });
    }
}

// Goes round the tabs, from the last to the first and back. The focus goes along to the new
// page when it was on the old one (else that page's hiding would send it to OK).
void CSettingsDlg::OnPageKey(int step) {
    const int count = m_tabCtrl->GetItemCount();
    const int current = m_tabCtrl->GetCurSel();
    if (count == 0 || current < 0) {
        return;
    }
    const int next = (current + step + count) % count;
    const QWidget* focus = QApplication::focusWidget();
    const bool focusOnPage = page(current) && page(current)->isAncestorOf(focus);
    SelectPage(next);
    if (focusOnPage) {
        FocusFirstControl(page(next));
    }
}

void CSettingsDlg::OnOK() {
    if (m_waitingForKeyring) {
        return;
    }
    const SettingsRecord before = Settings();
    const ConnectionSecurity security = m_pDocument->Security();
    const bool beforeInKeyring = m_pDocument->passwordInKeyring();
    m_secretsChoice.reset();
    for (CSettingsPage* page : m_pages) {
        if (page && !page->ApplySettings()) {
            return;
        }
    }
    if (m_secretsChoice && (m_secretsChoice->inKeyring || beforeInKeyring)) {
        MoveSecretsThenAccept(before, security, beforeInKeyring);
        return;
    }
    StoreAndAccept();
}

void CSettingsDlg::StoreAndAccept() {
    m_pDocument->StoreSettings();
    m_pDocument->OnSettingsChanged();
    QDialog::accept();
}

// The record the pages wrote stays in memory only until the keyring has the secrets.
void CSettingsDlg::MoveSecretsThenAccept(const SettingsRecord& before,
                                         const ConnectionSecurity& security, bool beforeInKeyring) {
    m_waitingForKeyring = true;
    m_btnOK->setEnabled(false);
    m_btnCancel->setEnabled(false);
    const QPointer<CSettingsDlg> dialog(this);
    m_pDocument->MoveSecrets(
        before, beforeInKeyring, m_secretsChoice->inKeyring, m_secretsChoice->password,
        [dialog, before, security](const SecretResult& moved) {
            if (!dialog) {
                return;
            }
            dialog->m_waitingForKeyring = false;
            dialog->m_btnOK->setEnabled(true);
            dialog->m_btnCancel->setEnabled(true);
            if (moved.ok) {
                dialog->StoreAndAccept();
                return;
            }
            dialog->Settings() = before;
            dialog->m_pDocument->Security() = security;
            ShowMessageBox(dialog,
                           ToQString("The system keyring cannot be reached: " + moved.problem),
                           QStringLiteral("Quillon Settings"), kMbIconHand | kMbOk);
        });
}

void CSettingsDlg::OnCancel() {
    if (!m_waitingForKeyring) { // what the keyring is doing must finish first
        QDialog::reject();
    }
}

// Escape and the close box come here.
void CSettingsDlg::reject() {
    OnCancel();
}

void CSettingsDlg::DestroyWindow() {
    for (CSettingsPage*& page : m_pages) {
        delete page;
        page = nullptr;
    }
    m_tabCtrl->DeleteAllItems();
}

} // namespace quillon
