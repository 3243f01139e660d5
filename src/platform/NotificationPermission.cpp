/*
 * Sends one method call to the notification service without waiting for or reading its reply; a
 * warning is logged only when the message can't be handed to the session bus.
 */
#include "platform/NotificationPermission.h"

#include "platform/PlatformLog.h"

#include <QDBusConnection>
#include <QDBusMessage>

using namespace Qt::StringLiterals;

namespace NotificationPermission {

void request()
{
    const QDBusMessage probe = QDBusMessage::createMethodCall(
        u"org.freedesktop.Notifications"_s, u"/org/freedesktop/Notifications"_s,
        u"org.freedesktop.Notifications"_s, u"GetCapabilities"_s);
    if (!QDBusConnection::sessionBus().send(probe))
        qCWarning(lcPlatform) << "No session bus to reach the notification service";
}

} // namespace NotificationPermission
