// The splash screen: the 500 x 200 picture, without caption, centred on the screen, shown while
// the main frame is being created.
#pragma once

#include <QDialog>

namespace quillon {

class CSplashDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CSplashDlg(QWidget* parent);

    // Shows the splash as a modeless window and paints it at once.
    bool Create();
};

} // namespace quillon
