/*
 * Sends one Notify call over the given bus and tells whether a proper reply came back. The
 * separate test for whether a run's end is worth a notification is not made by the sender, so it
 * is up to the caller to combine the two.
 */
#include "app/ui/desktop_notification.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

namespace app {

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr int kAnswerTimeoutMs = 1000;

}  // namespace

bool SendDesktopNotification(const QDBusConnection& bus, const QString& summary,
                             const QString& body, bool error) {
    // Asking a name that nobody owns could start a service by activation and hold the
    // window: only a running service is called.
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(QString::fromLatin1(kService)).value()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QStringLiteral("/org/freedesktop/Notifications"),
        QString::fromLatin1(kService), QStringLiteral("Notify"));
    QVariantMap hints;
    // The urgency hint has to travel as a D-Bus byte, hence uchar; an int would go out as another
    // type. 2 is critical, 1 normal.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(error ? 2 : 1)));
    // Order and types must match Notify's signature. 0u replaces no earlier notification, the
    // empty list offers no actions, and -1 leaves the display time to the service.
    call << QStringLiteral("Rakuda") << 0u << QStringLiteral("folder-download") << summary << body
         << QStringList() << hints << -1;
    const QDBusMessage answer = bus.call(call, QDBus::Block, kAnswerTimeoutMs);
    // An error or a timeout arrives as an error message, so both give false.
    return answer.type() == QDBusMessage::ReplyMessage;
}

bool WantsRunNotification(bool window_active) {
    const QString platform = QGuiApplication::platformName();
    return !window_active && platform != QLatin1String("offscreen") &&
           platform != QLatin1String("minimal");
}

}  // namespace app
