// The notice of new mail against a real notification service: dunst on the private X server, on
// a private bus that dbus-monitor watches. A check with the window open that saves messages calls
// Notify with the count, the first Subjects and the program's icon and desktop entry; clicking the
// notice brings the window back; with the choice off, or no service answering, nothing is shown
// and the check does not wait.
#include "app/CMainFrame.h"
#include "resources/Ids.h"
#include "tests/app/ShellFixture.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/TempDir.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon::test {
namespace {

using testing::HasSubstr;
using testing::Not;

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

MailboxMessage Mail(const std::string& uid, const std::string& subject) {
    return {uid, "From: alice@example.org\r\nSubject: " + subject + "\r\n\r\nHello.\r\n"};
}

class NewMailNoticeTest : public ShellTest {
protected:
    void SetUp() override {
        ASSERT_EQ(bus.Start(), "");
        ASSERT_EQ(bus.Watch(), "");
    }

    // The shell with its window, aimed at the server, telling the private bus's service.
    void StartShell(std::vector<std::string> args = {}) {
        args.insert(args.end(), {"host:127.0.0.1", "login:carol", "password:pw",
                                 "directory:" + mail.path() + "/"});
        QLAppOptions options;
        options.notificationBus = bus.address();
        Start(args, std::move(options));
        doc().Settings().port = server.port();
    }

    // "Check Mailbox", then the end of the check.
    void CheckByHand(const std::string& status) {
        ASSERT_TRUE(frame().OnCommand(ID_CHECK_MAILBOX));
        ASSERT_TRUE(PumpUntil([&] { return frame().messageText().toStdString() == status; }))
            << frame().messageText().toStdString();
    }

    std::vector<std::string> NotifyCalls() const { return bus.Messages("member=Notify"); }

    PrivateBus bus;
    ScriptedPop3Server server;
    TempDir mail;
};

// A Subject that holds markup shows as written, its characters escaped for a service that reads
// the body as markup (dunst does); a server's control characters are gone.
TEST_F(NewMailNoticeTest, ACheckThatSavesMessagesNotifiesAndAClickBringsTheWindowBack) {
    ASSERT_EQ(bus.StartDunst(), "");
    server.ServeMailbox(
        Pop3Mailbox({Mail("m1", "Lunch on Friday"), Mail("m2", "Re: <b>Budget</b> & plans"),
                     Mail("m3", "\x1b[31mRed alert"), Mail("m4", "Fourth")},
                    "pw"));
    StartShell({"--profile=work"});

    CheckByHand("Retrieved 4 new messages");

    ASSERT_TRUE(PumpUntil([&] { return !NotifyCalls().empty(); }));
    const std::string call = NotifyCalls().front();
    EXPECT_THAT(call,
                HasSubstr("string \"Quillon\"\n   uint32 0\n   string \"org.example.Quillon\""
                          "\n   string \"4 new messages (work)\"\n   string \"Lunch on Friday\n"
                          "Re: &lt;b&gt;Budget&lt;/b&gt; &amp; plans\n[31mRed alert\"\n"));
    EXPECT_THAT(call, HasSubstr("string \"default\""));
    EXPECT_THAT(call, HasSubstr("string \"desktop-entry\"\n         variant             string "
                                "\"org.example.Quillon\""));
    EXPECT_THAT(call, Not(HasSubstr("Fourth")));
    EXPECT_EQ(NotifyCalls().size(), 1u);

    // Dunst has answered with the notice's id; the window goes out of sight.
    ASSERT_TRUE(PumpUntil([&] { return bus.Messages("method return").size() >= 2; }));
    frame().showMinimized();
    ASSERT_TRUE(PumpUntil([&] { return frame().isMinimized(); }));
    // As a click does: dunst carries out the notice's default action.
    QDBusConnection user =
        QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "test-user");
    user.call(QDBusMessage::createMethodCall(kService, kPath, "org.dunstproject.cmd0",
                                             "NotificationAction")
              << 0u);
    EXPECT_TRUE(PumpUntil([&] { return !frame().isMinimized() && frame().isActiveWindow(); }));
    EXPECT_EQ(bus.Messages("member=ActionInvoked").size(), 1u);
    QDBusConnection::disconnectFromBus("test-user");
}

// Off (here from the command line) nothing is sent; on again, the next check's notice is the first
// the service gets, for its one message.
TEST_F(NewMailNoticeTest, WithTheChoiceOffNothingIsSent) {
    ASSERT_EQ(bus.StartDunst(), "");
    server.ServeMailbox(Pop3Mailbox({Mail("m1", "First"), Mail("m2", "Second")}, "pw"));
    StartShell({"notify:off"});
    CheckByHand("Retrieved 2 new messages");

    doc().SetNotifyNewMail(true);
    server.mailbox().Add(Mail("m3", "Third"));
    CheckByHand("Retrieved 1 new message");

    ASSERT_TRUE(PumpUntil([&] { return !NotifyCalls().empty(); }));
    EXPECT_THAT(NotifyCalls().front(), HasSubstr("string \"1 new message\"\n   string \"Third\""));
    EXPECT_EQ(NotifyCalls().size(), 1u);
}

// Owns the service's name and never answers.
class SilentService : public QObject {
    Q_OBJECT
public slots:
    QStringList GetCapabilities(const QDBusMessage& message) {
        message.setDelayedReply(true);
        return {};
    }
};

// Without a service the bus refuses the first call and nothing more is sent; with one that never
// answers, the check has ended all the same.
TEST_F(NewMailNoticeTest, NoServiceThatAnswersShowsNothingAndTheCheckDoesNotWait) {
    server.ServeMailbox(Pop3Mailbox({Mail("m1", "First")}, "pw"));
    StartShell();
    CheckByHand("Retrieved 1 new message");
    ASSERT_TRUE(PumpUntil([&] {
        return !bus.Messages("error_name=org.freedesktop.DBus.Error.ServiceUnknown").empty();
    }));
    EXPECT_EQ(bus.Messages("member=GetCapabilities").size(), 1u);

    SilentService silent;
    QDBusConnection owner =
        QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "test-silent");
    ASSERT_TRUE(owner.registerService(kService));
    ASSERT_TRUE(owner.registerObject(kPath, &silent, QDBusConnection::ExportAllSlots));
    server.mailbox().Add(Mail("m2", "Second"));
    CheckByHand("Retrieved 1 new message");
    EXPECT_EQ(doc().connectionState(), ConnectionState::Idle);
    ASSERT_TRUE(PumpUntil([&] { return bus.Messages("member=GetCapabilities").size() == 2; }));
    EXPECT_TRUE(NotifyCalls().empty());
    QDBusConnection::disconnectFromBus("test-silent");
}

} // namespace
} // namespace quillon::test

#include "NewMailNoticeTest.moc"
