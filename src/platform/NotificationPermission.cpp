#include "platform/NotificationPermission.h"

#include "platform/PlatformLog.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace NotificationPermission {

void request()
{
    const QDBusMessage probe = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities"));
    if (!QDBusConnection::sessionBus().send(probe))
        qCWarning(lcPlatform) << "No session bus to reach the notification service";
}

} // namespace NotificationPermission
