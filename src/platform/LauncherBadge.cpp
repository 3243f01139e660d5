#include "platform/LauncherBadge.h"

#include "platform/PlatformLog.h"

#include <QDBusMessage>
#include <QVariantMap>

const QString LauncherBadge::interfaceName = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString LauncherBadge::objectPath = QStringLiteral("/com/canonical/unity/launcherentry/quillmere");

LauncherBadge::LauncherBadge(QString appUri, QDBusConnection bus)
    : m_appUri(std::move(appUri))
    , m_bus(std::move(bus))
{
}

LauncherBadge& LauncherBadge::shared()
{
    static LauncherBadge badge(QStringLiteral("application://quillmere.desktop"),
                               QDBusConnection::sessionBus());
    return badge;
}

void LauncherBadge::setCount(qint64 count)
{
    QDBusMessage message = QDBusMessage::createSignal(objectPath, interfaceName, QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(count > 0 ? count : 0));
    properties.insert(QStringLiteral("count-visible"), count > 0);
    message << m_appUri << properties;
    if (!m_bus.send(message) && !m_warned) {
        // Once: without a session bus every count would fail the same way.
        m_warned = true;
        qCWarning(lcPlatform) << "The launcher badge cannot be shown:" << m_bus.lastError().message();
    }
}
