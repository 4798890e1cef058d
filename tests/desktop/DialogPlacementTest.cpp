// The shell's dialogs under a real window manager (icewm on a private X server): each opens
// centred on the main window where it fits, and never with any part of its frame, the title bar
// above all, outside the screen's work area, wherever the main window stands. Every position is
// the X server's: the frames as the window manager drew them.
#include "app/CAboutDlg.h"
#include "app/CTipDlg.h"
#include "app/settings/CSettingsDlg.h"
#include "resources/Ids.h"
#include "tests/app/ModalWatchdog.h"
#include "tests/app/ShellFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/PrivateDesktop.h"

#include <QApplication>
#include <QTimer>

#include <optional>
#include <ostream>

namespace quillon::test {
namespace {

struct DialogCase {
    const char* name;
    const QMetaObject* dialogClass;
    int command;
};

void PrintTo(const DialogCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr int kMostPolls = 1000;

// Where the main window's frame stands in the work area.
enum class Spot { TopLeft, BottomRight, Middle };

QPoint FrameCorner(Spot spot, const QRect& area, const QSize& frame) {
    switch (spot) {
    case Spot::TopLeft:
        return area.topLeft();
    case Spot::BottomRight:
        return area.bottomRight() - QPoint(frame.width() - 1, frame.height() - 1);
    case Spot::Middle:
        return area.center() - QPoint(frame.width() / 2, frame.height() / 2);
    }
    return {};
}

class DialogPlacementTest : public ShellTest, public testing::WithParamInterface<DialogCase> {
protected:
    // The frame as the X server has it, once the window manager has put one around the window.
    static std::optional<QRect> DrawnFrame(const QWidget& window) {
        const std::optional<QRect> drawn = WindowFrameOf(static_cast<uint32_t>(window.winId()));
        if (!drawn || drawn->size() == window.size()) {
            return std::nullopt;
        }
        return drawn;
    }

    // Puts the main window's frame at the spot (by its client area, which the window manager
    // leaves where it is put), and waits until the X server has it there.
    QRect PlaceMainWindow(Spot spot, const QRect& area) {
        std::optional<QRect> drawn;
        EXPECT_TRUE(PumpUntil([&] { return (drawn = DrawnFrame(frame())).has_value(); }));
        const std::optional<QRect> client = WindowClientOf(static_cast<uint32_t>(frame().winId()));
        if (!drawn || !client) {
            return {};
        }
        const QPoint corner = FrameCorner(spot, area, drawn->size());
        frame().setGeometry(QRect(corner + client->topLeft() - drawn->topLeft(), client->size()));
        EXPECT_TRUE(PumpUntil([&] {
            drawn = DrawnFrame(frame());
            return drawn && drawn->topLeft() == corner && frame().frameGeometry() == *drawn;
        })) << "the main window's frame did not reach "
            << corner.x() << "," << corner.y();
        return drawn.value_or(QRect());
    }

    // Opens the dialog and returns its frame once the window manager has drawn it and it stays.
    std::optional<QRect> OpenedFrame() {
        const ExpectModal expected(*GetParam().dialogClass);
        std::optional<QRect> opened;
        std::optional<QRect> last;
        int same = 0;
        int polls = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            const std::optional<QRect> now = modal ? DrawnFrame(*modal) : std::nullopt;
            same = now && now == last ? same + 1 : 0;
            last = now;
            // Unchanged over five polls: the window manager is done with it. A frame that never
            // settles fails the test instead of keeping the dialog open.
            if (modal != nullptr && (same == 5 || ++polls == kMostPolls)) {
                opened = same == 5 ? now : std::nullopt;
                poll.stop();
                modal->close();
            }
        });
        poll.start(20);
        EXPECT_TRUE(frame().OnCommand(GetParam().command));
        return opened;
    }
};

TEST_P(DialogPlacementTest, OpensCentredOnTheMainWindowWithItsWholeFrameOnTheScreen) {
    Start();
    const std::optional<QRect> area = WorkArea();
    ASSERT_TRUE(area);
    for (const Spot spot : {Spot::TopLeft, Spot::BottomRight, Spot::Middle}) {
        SCOPED_TRACE(spot == Spot::TopLeft  ? "main window at the top left"
                     : spot == Spot::Middle ? "main window in the middle"
                                            : "main window at the bottom right");
        const QRect main = PlaceMainWindow(spot, *area);
        const std::optional<QRect> dialog = OpenedFrame();
        ASSERT_TRUE(dialog) << "no dialog frame seen";
        EXPECT_TRUE(area->contains(*dialog))
            << "frame " << dialog->x() << "," << dialog->y() << " " << dialog->width() << "x"
            << dialog->height() << " leaves the work area";
        if (spot == Spot::Middle) {
            const QPoint offCentre = dialog->center() - main.center();
            EXPECT_LE(offCentre.manhattanLength(), 4)
                << "off centre by " << offCentre.x() << "," << offCentre.y();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogPlacementTest,
    testing::Values(DialogCase{"Settings", &CSettingsDlg::staticMetaObject, ID_OPTIONS},
                    DialogCase{"TipOfTheDay", &CTipDlg::staticMetaObject, ID_TIP_OF_THE_DAY},
                    DialogCase{"About", &CAboutDlg::staticMetaObject, ID_APP_ABOUT}),
    CaseName{});

} // namespace
} // namespace quillon::test
