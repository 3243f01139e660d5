#pragma once

#include "EventWait.h"

#include "platform/LauncherBadge.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QObject>
#include <QTest>
#include <QVariantMap>

// Listens, on a connection of its own, for the launcher badge's signal on the session bus.
class BadgeListener : public QObject {
    Q_OBJECT
public:
    BadgeListener()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName()))
    {
        using namespace Qt::StringLiterals;
        m_bus.connect(QString(), QString(), LauncherBadge::interfaceName, u"Update"_s, this,
                      SLOT(onUpdate(QDBusMessage)));
    }
    ~BadgeListener() override { QDBusConnection::disconnectFromBus(connectionName()); }

    bool connected() const { return m_bus.isConnected(); }

    // The badge states received so far: the count, or -1 for no badge.
    QList<qint64> counts;
    QList<QDBusMessage> messages;

    // Waits until `n` messages have arrived (a round trip through the bus).
    bool waitFor(int n, int ms = EventWait::defaultTimeoutMs)
    {
        return QTest::qWaitFor([&] { return messages.size() >= n; }, ms);
    }

private slots:
    void onUpdate(const QDBusMessage& message)
    {
        using namespace Qt::StringLiterals;
        // Other test processes on the same bus have badges of their own.
        if (message.service() != QDBusConnection::sessionBus().baseService())
            return;
        messages.append(message);
        const QVariant raw = message.arguments().value(1);
        const QVariantMap props = raw.canConvert<QDBusArgument>()
                                      ? qdbus_cast<QVariantMap>(raw.value<QDBusArgument>())
                                      : raw.toMap();
        counts.append(props.value(u"count-visible"_s).toBool() ? props.value(u"count"_s).toLongLong() : -1);
    }

private:
    static QString connectionName()
    {
        using namespace Qt::StringLiterals;
        return u"badge-listener"_s;
    }

    QDBusConnection m_bus;
};
