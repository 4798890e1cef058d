#include "app/settings/CSettingsDlg.h"

#include "app/DialogWidgets.h"
#include "app/settings/CAdvancedPage.h"
#include "app/settings/CDirectoriesPage.h"
#include "app/settings/CFilterPage.h"
#include "app/settings/CMailboxPage.h"
#include "resources/Ids.h"
#include "session/QLDoc.h"

#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace quillon {

namespace {

// Pages sit inside the tab control's client area, below the row of tabs (pixels).
constexpr int kPageLeft = 2;
constexpr int kPageTop = 32;
constexpr int kPageWidthMargin = 4;
constexpr int kPageHeightMargin = 34;

constexpr const char* kTabLabels[] = {"Mailbox", "Directories", "Filter", "Advanced"};

QWidget* MainWindow() {
    QWidget* active = QApplication::activeWindow();
    if (active && qobject_cast<QMainWindow*>(active)) {
        return active;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(widget) && widget->isVisible()) {
            return widget;
        }
    }
    return active;
}

} // namespace

CSettingsDlg::CSettingsDlg(QWidget* parent) : QDialog(parent), m_controls(*this, IDD_SETTINGS) {
    m_controls.Build();
    m_tabCtrl = m_controls.FindControl<CTabCtrl>(IDC_SETTINGS_TABS);
    m_btnOK = m_controls.FindControl<QPushButton>(IDOK);
    m_btnCancel = m_controls.FindControl<QPushButton>(IDCANCEL);
    connect(m_btnOK, &QPushButton::clicked, this, &CSettingsDlg::OnOK);
    connect(m_btnCancel, &QPushButton::clicked, this, &CSettingsDlg::OnCancel);
    connect(m_tabCtrl, &CTabCtrl::SelChange, this, &CSettingsDlg::OnSelChangeTab);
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
    AttachToMainWindow();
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

void CSettingsDlg::OnOK() {
    for (CSettingsPage* page : m_pages) {
        if (page && !page->ApplySettings()) {
            return;
        }
    }
    m_pDocument->StoreSettings();
    QDialog::accept();
}

void CSettingsDlg::OnCancel() {
    QDialog::reject();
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

// A dialog opened without a parent stays above the main window and opens centred over it. The
// main window is not made its parent: the dialog object belongs to its opener, and the main
// window may be destroyed while the dialog runs (the program can end during a modal loop).
void CSettingsDlg::AttachToMainWindow() {
    if (parentWidget()) {
        return;
    }
    QWidget* main = MainWindow();
    if (!main || main == this) {
        return;
    }
    create();
    if (QWindow* window = windowHandle()) {
        window->setTransientParent(main->windowHandle());
    }
    const QRect area = main->frameGeometry();
    move(area.center() - rect().center());
}

} // namespace quillon
