/*
 * Broadcasts the count as a D-Bus signal, so no reply is awaited. setCount packs the application's
 * URI and a property map into one message and sends it on the connection given at construction.
 */
#include "platform/LauncherBadge.h"

#include "platform/PlatformLog.h"

#include <QDBusMessage>
#include <QVariantMap>

using namespace Qt::StringLiterals;

const QString LauncherBadge::interfaceName = u"com.canonical.Unity.LauncherEntry"_s;
const QString LauncherBadge::objectPath = u"/com/canonical/unity/launcherentry/quillmere"_s;

LauncherBadge::LauncherBadge(QString appUri, QDBusConnection bus)
    : m_appUri(std::move(appUri))
    , m_bus(std::move(bus))
{
}

LauncherBadge& LauncherBadge::shared()
{
    static LauncherBadge badge(u"application://quillmere.desktop"_s,
                               QDBusConnection::sessionBus());
    return badge;
}

void LauncherBadge::setCount(qint64 count)
{
    QDBusMessage message = QDBusMessage::createSignal(objectPath, interfaceName, u"Update"_s);
    QVariantMap properties;
    // The explicit qint64 fixes the D-Bus type as a 64-bit integer. A count of -3 is sent as 0
    // with count-visible false, which hides the badge.
    properties.insert(u"count"_s, QVariant::fromValue<qint64>(count > 0 ? count : 0));
    properties.insert(u"count-visible"_s, count > 0);
    message << m_appUri << properties;
    if (!m_bus.send(message) && !m_warned) {
        // Once: without a session bus every count would fail the same way.
        m_warned = true;
        qCWarning(lcPlatform) << "The launcher badge cannot be shown:" << m_bus.lastError().message();
    }
}
