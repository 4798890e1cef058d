// A page of the settings dialog: a child window inside the dialog's tab control, built from its
// template. Enter, Escape and a close request on a page act on the whole dialog.
#pragma once

#include "app/TemplateControls.h"
#include "settings/SettingsRecord.h"

#include <QWidget>

namespace quillon {

class CSettingsDlg;

class CSettingsPage : public QWidget {
    Q_OBJECT
public:
    // `parent` is the dialog's tab control; `owner` the dialog whose document the page edits.
    CSettingsPage(QWidget* parent, CSettingsDlg* owner, int templateId);

    // Builds the page's controls from its template, then fills them from the record.
    bool Create();

    // Reads and checks the controls. Accepted: writes them into the record and returns true.
    // Refused: shows the page's message box and returns false without writing anything.
    virtual bool ApplySettings() = 0;

    virtual void OnOK();
    virtual void OnCancel();

protected:
    virtual bool OnInitDialog() = 0;

    SettingsRecord& Settings() const;

    // The control with this id, as the class the builder made for it; never null (a missing
    // control is reported and a hidden placeholder stands in).
    template <class Control> Control* FindControl(int id) const {
        return m_controls.template FindControl<Control>(id);
    }

    int MessageBox(const QString& text, const QString& title, unsigned type);

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    CSettingsDlg* m_pOwner;

private:
    TemplateControls m_controls;
};

} // namespace quillon
