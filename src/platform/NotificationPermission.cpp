#include "platform/NotificationPermission.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace NotificationPermission {

void request()
{
    const QDBusMessage probe = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities"));
    QDBusConnection::sessionBus().send(probe);
}

} // namespace NotificationPermission
