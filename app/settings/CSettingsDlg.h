// The tabbed settings dialog: five pages edit the document's settings in place; OK asks each
// page in turn and stores the settings once all of them have accepted.
#pragma once

#include "app/TemplateControls.h"
#include "settings/SettingsRecord.h"

#include <QDialog>

#include <array>

class QPushButton;

namespace quillon {

class CSettingsPage;
class CTabCtrl;
class QLDoc;

class CSettingsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPageSlots = 5;

    // Without a parent the dialog is modal over the application's main window.
    explicit CSettingsDlg(QWidget* parent);
    ~CSettingsDlg() override;

    void SetDocument(QLDoc* document) { m_pDocument = document; }
    QLDoc* GetDocument() const { return m_pDocument; }
    SettingsRecord& Settings() const;

    // Builds the pages from the record, runs the dialog modally (timers and sockets keep being
    // served), then destroys the pages. Returns IDOK or IDCANCEL.
    int DoModal();

    // Hides every other page, selects the tab and shows its page. The focus is not moved.
    void SelectPage(int index);

    CTabCtrl* tabCtrl() const { return m_tabCtrl; }
    CSettingsPage* page(int slot) const;

    // OK: every page applies its settings in slot order; the first refusal keeps the dialog
    // open on the tab that shows. All accepted: the record is stored and the dialog ends.
    void OnOK();
    // Cancel: ends the dialog; no page is asked and nothing is stored.
    void OnCancel();

protected:
    bool OnInitDialog();
    void DestroyWindow();
    void OnSelChangeTab();
    void reject() override;

private:
    void CreatePages();
    void PlacePagesBeforeButtons();
    void FocusFirstControl(QWidget* page);
    void AddPageKeys();
    void OnPageKey(int step);

    TemplateControls m_controls;
    CTabCtrl* m_tabCtrl = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QLDoc* m_pDocument = nullptr;
    std::array<CSettingsPage*, kPageSlots> m_pages{};
};

} // namespace quillon
