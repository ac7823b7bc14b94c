#include "app/ui/desktop_notification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace velmo {

void sendDesktopNotification(const QString& text) {
    // Without a session bus named, Qt would start its D-Bus thread and libdbus might launch a bus of its own.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's default)
    notify << QStringLiteral("Velmo") << 0u << QStringLiteral("velmo") << QStringLiteral("Velmo") << text << QStringList()
           << QVariantMap() << -1;
    notify.setAutoStartService(false);  // no desktop, no notification: nothing is started for it
    bus.send(notify);
}

}  // namespace velmo
