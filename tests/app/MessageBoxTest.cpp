#include "app/MessageBox.h"
#include "tests/app/ModalWatchdog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(MessageBox, AReplacementReceivesTheRequestAndAnswersForTheBox) {
    std::vector<MessageBoxRequest> seen;
    SetMessageBoxFunction([&](const MessageBoxRequest& request) {
        seen.push_back(request);
        return 7;
    });
    QWidget owner;
    EXPECT_EQ(ShowMessageBox(&owner, "text", "title", kMbIconHand), 7);
    SetMessageBoxFunction({});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].owner, &owner);
    EXPECT_EQ(seen[0].text, "text");
    EXPECT_EQ(seen[0].title, "title");
    EXPECT_EQ(seen[0].type, kMbIconHand);
}

// The real box shows the text as plain text with the hand (stop) icon and an OK button; OK
// gives IDOK (1).
TEST(MessageBox, TheRealBoxShowsTextTitleAndIcon) {
    const test::ExpectModal expected(QMessageBox::staticMetaObject);
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                text = box->text();
                title = box->windowTitle();
                icon = box->icon();
                box->button(QMessageBox::Ok)->click();
            }
        }
    });
    EXPECT_EQ(ShowMessageBox(nullptr, "<b>5 < 6</b>", "Settings", kMbIconHand | kMbOk), 1);
    EXPECT_EQ(text, "<b>5 < 6</b>");
    EXPECT_EQ(title, "Settings");
    EXPECT_EQ(icon, QMessageBox::Critical);
}

} // namespace
} // namespace quillon
