// Tip of the Day: one tip per opening in a fixed cycle, and whether it opens at start-up. The
// cycle position and the flag live in the store, read at each opening, written on "Close".
#pragma once

#include "platform/Store.h"

#include <QDialog>

#include <cstdint>
#include <string_view>

class QCheckBox;
class QLabel;

namespace quillon {

inline constexpr std::string_view kShowTipValue = "ShowMessageOfTheDay";
inline constexpr std::string_view kTipIndexValue = "MessageOfTheDayIndex";

// Whether the Tip of the Day opens at start-up, as `store` says; a flag that was never stored
// counts as off.
bool ShowTipAtStartup(const Store& store);

class CTipDlg final : public QDialog {
    Q_OBJECT
public:
    // Reads and writes its values in `store`, which outlives the dialog.
    explicit CTipDlg(const Store& store, QWidget* parent = nullptr);

    // IDOK after "Close" (or Enter), IDCANCEL after Escape or the close box.
    int DoModal();

    // The text of tip `index` (0 to 10).
    static std::string_view TipText(int index);

protected:
    void accept() override;

private:
    void OnInitDialog();
    void OnOK();

    const Store& m_store;
    QCheckBox* m_btnShowAtStartup = nullptr;
    QLabel* m_staticTipText = nullptr;
    int32_t m_nTipIndex = 0;
};

} // namespace quillon
