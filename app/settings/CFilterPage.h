// The "Filter" page: the list of header filters, with "&Add" and "Delete". It works on a copy
// of the filter table that reaches the record only when the dialog's OK is accepted.
#pragma once

#include "app/settings/CSettingsPage.h"

#include <array>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace quillon {

class CFilterPage : public CSettingsPage {
    Q_OBJECT
public:
    CFilterPage(QWidget* parent, CSettingsDlg* owner);

    // Never refuses: the working table becomes the record's filters.
    bool ApplySettings() override;

    int filterCount() const { return m_nFilters; }
    const FilterRule& filter(int index) const { return m_filters[index]; }

protected:
    bool OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void OnAddFilter();
    void OnDeleteFilter();
    void OnClickFilterList();

private:
    void InsertColumns();
    void AddFilterRow(int row, const FilterRule& entry);
    int FirstSelectedRow() const;

    QComboBox* m_cbAction = nullptr;
    QLineEdit* m_editTarget = nullptr;
    QPushButton* m_btnDelete = nullptr;
    QPushButton* m_btnAdd = nullptr;
    QTreeWidget* m_listFilters = nullptr;
    QLineEdit* m_editContents = nullptr;
    QComboBox* m_cbField = nullptr;
    std::array<FilterRule, kMaxFilters> m_filters{}; // entries 0 to m_nFilters - 1 are in use
    int32_t m_nFilters = 0;
};

} // namespace quillon
