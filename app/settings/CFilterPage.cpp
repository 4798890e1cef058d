#include "app/settings/CFilterPage.h"

#include "app/settings/PageText.h"
#include "resources/Ids.h"
#include "settings/DirectoryText.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

#include <cstring>

namespace quillon {

namespace {

constexpr int kSubjectField = 3;
// The edits take one character more than is kept: the texts are read through buffers of the
// edits' sizes (the field name's through one of 16), terminating zero included. A target is read
// one character shorter still, so that a "Copy to Directory" target may grow by its separator.
constexpr std::size_t kContentsEditLimit = kContentsLimit + 1;
constexpr std::size_t kTargetEditLimit = kTargetLimit + 1;
constexpr std::size_t kTargetReadLimit = kTargetLimit - 1;

struct Column {
    const char* heading;
    int width; // pixels
};
constexpr Column kColumns[] = {
    {"Field", 65}, {"Contents", 100}, {"Action", 65}, {"Directory/Program", 200}};

constexpr const char* kActionListTexts[] = {"Copy to Directory", "Delete", "Execute Program",
                                            "Ignore"};

// The "Action" column's text; a stored code outside the four actions shows as its number.
QString ActionListText(int32_t action) {
    if (action >= 0 && action < static_cast<int32_t>(std::size(kActionListTexts))) {
        return QString::fromUtf8(kActionListTexts[action]);
    }
    return QString::number(action);
}

} // namespace

CFilterPage::CFilterPage(QWidget* parent, CSettingsDlg* owner)
    : CSettingsPage(parent, owner, IDD_FILTER_PAGE) {}

bool CFilterPage::OnInitDialog() {
    m_cbAction = FindControl<QComboBox>(IDC_FILTER_ACTION);
    m_editTarget = FindControl<QLineEdit>(IDC_FILTER_TARGET);
    m_btnDelete = FindControl<QPushButton>(IDC_FILTER_DELETE);
    m_btnAdd = FindControl<QPushButton>(IDC_FILTER_ADD);
    m_listFilters = FindControl<QTreeWidget>(IDC_FILTER_LIST);
    m_editContents = FindControl<QLineEdit>(IDC_FILTER_CONTENTS);
    m_cbField = FindControl<QComboBox>(IDC_FILTER_FIELD);

    connect(m_btnAdd, &QPushButton::clicked, this, &CFilterPage::OnAddFilter);
    connect(m_btnDelete, &QPushButton::clicked, this, &CFilterPage::OnDeleteFilter);
    m_listFilters->viewport()->installEventFilter(this);

    m_cbField->setCurrentIndex(kSubjectField);
    m_cbAction->setCurrentIndex(static_cast<int>(FilterAction::CopyToDirectory));
    InsertColumns();

    // A stored count outside 0 to 64 shows (and is later stored) as the entries the table has.
    const SettingsRecord& settings = Settings();
    m_nFilters = FiltersInUse(settings);
    for (int i = 0; i < m_nFilters; ++i) {
        m_filters[i] = settings.filters[i];
        AddFilterRow(i, m_filters[i]);
    }
    m_btnAdd->setEnabled(m_nFilters < kMaxFilters);
    m_btnDelete->setEnabled(false);
    m_editContents->setMaxLength(EditLength(kContentsEditLimit));
    m_editTarget->setMaxLength(EditLength(kTargetEditLimit));
    return true;
}

void CFilterPage::InsertColumns() {
    QStringList headings;
    for (const Column& column : kColumns) {
        headings << QString::fromUtf8(column.heading);
    }
    m_listFilters->setHeaderLabels(headings);
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
        m_listFilters->setColumnWidth(i, kColumns[i].width);
    }
}

void CFilterPage::AddFilterRow(int row, const FilterRule& entry) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, FromRecordText(GetText(entry.fieldName)));
    item->setText(1, FromRecordText(GetText(entry.contents)));
    item->setText(2, ActionListText(entry.action));
    item->setText(3, FromRecordText(GetText(entry.target)));
    m_listFilters->insertTopLevelItem(row, item);
}

void CFilterPage::OnAddFilter() {
    if (m_nFilters >= kMaxFilters) {
        return;
    }
    FilterRule& entry = m_filters[m_nFilters];
    std::memset(&entry, 0, sizeof entry);
    SetText(entry.fieldName, ToRecordText(m_cbField->currentText()), kFieldNameLimit);
    SetText(entry.contents, ToRecordText(m_editContents->text()), kContentsLimit);
    entry.action = m_cbAction->currentIndex();
    SetText(entry.target, ToRecordText(m_editTarget->text()), kTargetReadLimit);
    if (entry.action == static_cast<int32_t>(FilterAction::CopyToDirectory)) {
        SetText(entry.target, EnsureTrailingBackslash(GetText(entry.target)), kTargetLimit);
    }
    AddFilterRow(m_nFilters, entry);
    ++m_nFilters;
    if (m_nFilters == kMaxFilters) {
        m_btnAdd->setEnabled(false);
    }
    m_editContents->clear();
}

int CFilterPage::FirstSelectedRow() const {
    for (int row = 0; row < m_listFilters->topLevelItemCount(); ++row) {
        if (m_listFilters->topLevelItem(row)->isSelected()) {
            return row;
        }
    }
    return -1;
}

void CFilterPage::OnDeleteFilter() {
    const int row = FirstSelectedRow();
    if (row < 0 || row >= m_nFilters) {
        return;
    }
    delete m_listFilters->takeTopLevelItem(row);
    --m_nFilters;
    for (int i = row; i < m_nFilters; ++i) {
        m_filters[i] = m_filters[i + 1];
    }
    m_btnAdd->setEnabled(true);
    m_btnDelete->setEnabled(false);
}

void CFilterPage::OnClickFilterList() {
    m_btnDelete->setEnabled(true);
}

// Any left click on the list enables "Delete", also one beside the rows.
bool CFilterPage::eventFilter(QObject* watched, QEvent* event) {
    if (m_listFilters && watched == m_listFilters->viewport() &&
        event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        OnClickFilterList();
    }
    return CSettingsPage::eventFilter(watched, event);
}

bool CFilterPage::ApplySettings() {
    SettingsRecord& settings = Settings();
    settings.filterCount = m_nFilters;
    for (int i = 0; i < m_nFilters; ++i) {
        settings.filters[i] = m_filters[i];
    }
    return true;
}

} // namespace quillon
