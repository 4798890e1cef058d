// The tabbed settings dialog: five pages edit the document's settings in place; OK asks each
// page in turn and stores the settings once all of them have accepted.
#pragma once

#include "app/TemplateControls.h"
#include "settings/ConnectionSecurity.h"
#include "settings/SettingsRecord.h"

#include <QDialog>

#include <array>
#include <optional>
#include <string>

class QPushButton;

namespace quillon {

class CSettingsPage;
class CTabCtrl;
class QLDoc;

// Where the Mailbox page wants the password kept, and the password when the page knows it.
struct SecretsChoice {
    bool inKeyring = false;
    std::optional<std::string> password; // none: the one kept now stays
};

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
    // open on the tab that shows. All accepted: the record is stored and the dialog ends. When
    // the system keyring keeps the password (before or after), OK waits for it with its buttons
    // off; if the keyring fails, the settings are put back as they were, a message box says why,
    // and the dialog stays open.
    void OnOK();
    // Told by the Mailbox page when it accepts.
    void SetSecretsChoice(SecretsChoice choice) { m_secretsChoice = std::move(choice); }
    // OK waits for the keyring.
    bool waitingForKeyring() const { return m_waitingForKeyring; }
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
    void MoveSecretsThenAccept(const SettingsRecord& before, const ConnectionSecurity& security,
                               bool beforeInKeyring);
    void StoreAndAccept();

    TemplateControls m_controls;
    CTabCtrl* m_tabCtrl = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QLDoc* m_pDocument = nullptr;
    std::array<CSettingsPage*, kPageSlots> m_pages{};
    std::optional<SecretsChoice> m_secretsChoice;
    bool m_waitingForKeyring = false;
};

} // namespace quillon
