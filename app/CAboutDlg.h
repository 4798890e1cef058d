// The About box: the program's name, the maker's notice and the version text.
#pragma once

#include <QDialog>

class QLabel;

namespace quillon {

class CAboutDlg final : public QDialog {
    Q_OBJECT
public:
    CAboutDlg();

    int DoModal();

private:
    void OnInitDialog();

    QLabel* m_staticVersion = nullptr;
};

} // namespace quillon
