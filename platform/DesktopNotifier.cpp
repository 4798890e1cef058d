#include "platform/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace quillon {

namespace {

// The Desktop Notifications Specification's names.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

// An answer later than this counts as none; nothing waits for it meanwhile.
constexpr int kCallTimeoutMs = 10000;

QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The body as the service takes it: plain lines, or where it reads markup, with the characters
// of markup escaped so that a Subject shows as it was written.
QString Body(const std::vector<std::string>& lines, bool markup) {
    QStringList shown;
    for (const std::string& line : lines) {
        shown << (markup ? ToQString(line).toHtmlEscaped() : ToQString(line));
    }
    return shown.join(QLatin1Char('\n'));
}

} // namespace

class DesktopNotifier::Link : public QObject {
    Q_OBJECT
public:
    explicit Link(std::string busAddress) : m_busAddress(std::move(busAddress)) {}
    ~Link() override;
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    void Show(const DesktopNotice& notice);

    std::function<void()> onClicked;

public slots:
    void OnActionInvoked(uint id, const QString& action);
    void OnNotificationClosed(uint id, uint reason);

private:
    bool Connect();
    void Notify(const DesktopNotice& notice);
    // Sends `call` and hands its answer to `then` from the event loop; an error answers too.
    template <class Then> void Call(const QDBusMessage& call, Then then);

    std::string m_busAddress;
    QString m_name; // of a private connection to m_busAddress
    std::optional<QDBusConnection> m_bus;
    std::optional<bool> m_markup; // whether the service reads the body as markup, once it said
    uint m_shownId = 0;           // of the notice up, 0 for none
};

DesktopNotifier::Link::~Link() {
    if (!m_name.isEmpty()) {
        QDBusConnection::disconnectFromBus(m_name);
    }
}

// The session bus, or a connection of this notifier's own to the bus named; the service's signals
// are watched from then on.
bool DesktopNotifier::Link::Connect() {
    if (!m_bus) {
        if (m_busAddress.empty()) {
            m_bus = QDBusConnection::sessionBus();
        } else {
            m_name = QStringLiteral("quillon-notices-%1").arg(reinterpret_cast<quintptr>(this));
            m_bus = QDBusConnection::connectToBus(ToQString(m_busAddress), m_name);
        }
        m_bus->connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                       SLOT(OnActionInvoked(uint, QString)));
        m_bus->connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                       SLOT(OnNotificationClosed(uint, uint)));
    }
    return m_bus->isConnected();
}

template <class Then> void DesktopNotifier::Link::Call(const QDBusMessage& call, Then then) {
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call, kCallTimeoutMs), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [watcher, then](QDBusPendingCallWatcher*) {
                         watcher->deleteLater();
                         then(watcher->reply());
                     });
}

// The service's capabilities say how to write the body; they are asked once it first answers.
void DesktopNotifier::Link::Show(const DesktopNotice& notice) {
    if (!Connect()) {
        return;
    }
    if (m_markup) {
        Notify(notice);
        return;
    }
    Call(QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                        QStringLiteral("GetCapabilities")),
         [this, notice](const QDBusMessage& answer) {
             if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
                 return; // no service: nothing is shown
             }
             m_markup =
                 answer.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
             Notify(notice);
         });
}

void DesktopNotifier::Link::Notify(const DesktopNotice& notice) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints = {
        {QStringLiteral("desktop-entry"), ToQString(notice.desktopEntry)},
        {QStringLiteral("category"), QStringLiteral("email.arrived")},
    };
    call << ToQString(notice.appName) << m_shownId << ToQString(notice.icon)
         << ToQString(notice.summary) << Body(notice.lines, m_markup.value_or(false))
         << QStringList{kDefaultAction, QStringLiteral("Open")} << hints << -1;
    Call(call, [this](const QDBusMessage& answer) {
        if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()) {
            m_shownId = answer.arguments().first().toUInt();
        }
    });
}

void DesktopNotifier::Link::OnActionInvoked(uint id, const QString& action) {
    if (id != 0 && id == m_shownId && action == kDefaultAction && onClicked) {
        onClicked();
    }
}

void DesktopNotifier::Link::OnNotificationClosed(uint id, uint /*reason*/) {
    if (id == m_shownId) {
        m_shownId = 0;
    }
}

DesktopNotifier::DesktopNotifier(std::string busAddress)
    : m_link(std::make_unique<Link>(std::move(busAddress))) {}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::Show(const DesktopNotice& notice) {
    m_link->Show(notice);
}

void DesktopNotifier::SetOnClicked(std::function<void()> onClicked) {
    m_link->onClicked = std::move(onClicked);
}

} // namespace quillon

#include "DesktopNotifier.moc"
