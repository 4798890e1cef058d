// The controls a dialog or page was built with from its template, found by id and class.
#pragma once

#include "app/DialogBuilder.h"

#include <QMetaObject>
#include <QWidget>

#include <type_traits>

namespace quillon {

class TemplateControls {
public:
    // The controls of `owner` from template `templateId`, once Build() has made them.
    TemplateControls(QWidget& owner, int templateId);

    // Makes the template's controls as children of the owner; false, and reported on standard
    // error, when there is no such template.
    bool Build();
    bool IsBuilt() const { return m_bBuilt; }
    int templateId() const { return m_templateId; }

    bool HasControl(int id) const { return m_controls.contains(id); }

    // The control with this id, as the class the builder made for it. A control the template
    // lacks, or one of another class, is reported on standard error (template, control, wanted
    // class) and a hidden placeholder owned by the dialog stands in: no caller holds null.
    template <class Control> Control* FindControl(int id) const {
        static_assert(std::is_base_of_v<QWidget, Control>, "controls are widgets");
        QWidget* found = Lookup(id);
        if (auto* control = qobject_cast<Control*>(found)) {
            return control;
        }
        ReportMissing(id, found, Control::staticMetaObject);
        auto* placeholder = new Control(m_owner);
        placeholder->hide();
        return placeholder;
    }

private:
    QWidget* Lookup(int id) const;
    void ReportMissing(int id, const QWidget* found, const QMetaObject& wanted) const;

    QWidget* m_owner;
    int m_templateId;
    bool m_bBuilt = false;
    DialogControls m_controls;
};

} // namespace quillon
