// The About box and the splash screen.
#include "app/CAboutDlg.h"
#include "app/CSplashDlg.h"
#include "resources/Ids.h"
#include "tests/app/ModalWatchdog.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace quillon::test {
namespace {

QLabel* LabelWithText(const QWidget& dialog, const QString& text) {
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == text) {
            return label;
        }
    }
    return nullptr;
}

TEST(AboutTest, ShowsTheVersionBesideVersionAndEveryWayOutCloses) {
    const ExpectModal expected(CAboutDlg::staticMetaObject);
    // Return and Escape are pressed as keys; Key_unknown selects the third way out, a click on the
    // button.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_unknown}) {
        CAboutDlg dialog;
        QLabel* version = nullptr;
        QLabel* caption = nullptr;
        // DoModal blocks until the dialog closes, so the work is queued beforehand and runs inside
        // its event loop. The labels are captured by reference and checked only after the loop has
        // ended, while the dialog object still exists.
        QTimer::singleShot(0, &dialog, [&] {
            version = dialog.findChild<QLabel*>(QStringLiteral("control%1").arg(IDC_ABOUT_VERSION));
            caption = LabelWithText(dialog, QStringLiteral("Version"));
            if (key == Qt::Key_unknown) {
                QTest::mouseClick(dialog.findChild<QPushButton*>(), Qt::LeftButton);
            } else {
                QTest::keyClick(&dialog, key);
            }
        });
        const int result = dialog.DoModal();
        // Escape alone counts as cancelling; Return and the button both confirm.
        EXPECT_EQ(result, key == Qt::Key_Escape ? IDCANCEL : IDOK);
        EXPECT_FALSE(dialog.isVisible());

        EXPECT_EQ(dialog.windowTitle().toStdString(), "About Quillon");
        ASSERT_NE(version, nullptr);
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(version->text().toStdString(), "1.01b");
        // Beside it: on the same line, to its right, and wide enough to show it whole.
        EXPECT_GT(version->x(), caption->x());
        // Together the next two checks say that the vertical extents overlap: each label starts
        // above the other's bottom edge. Their tops need not be equal.
        EXPECT_LT(version->y(), caption->geometry().bottom());
        EXPECT_GT(version->geometry().bottom(), caption->y());
        EXPECT_GE(version->width(), version->fontMetrics().horizontalAdvance(version->text()));
    }
}

TEST(SplashTest, ShowsThePictureWithoutCaptionAndGoesWithItsObject) {
    // The owner outlives the inner scope, so its child list can be searched once the splash is
    // destroyed.
    QWidget owner;
    {
        CSplashDlg splash(&owner);
        ASSERT_TRUE(splash.Create());
        EXPECT_TRUE(splash.isVisible());
        EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
        const QLabel* picture = splash.findChild<QLabel*>();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->pixmap().size(), QSize(500, 200));
        EXPECT_TRUE(splash.rect().contains(picture->geometry()));
    }
    // Destroying a child widget takes it off its parent's list; a splash still listed here would
    // have outlived its scope.
    EXPECT_TRUE(owner.findChildren<CSplashDlg*>().isEmpty());
}

} // namespace
} // namespace quillon::test
