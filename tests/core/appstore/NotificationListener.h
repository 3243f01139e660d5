#pragma once

#include "platform/UserNotificationCenter.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QTest>
#include <QVariantMap>

// A notification service on the test's private session bus: it owns
// org.freedesktop.Notifications on a connection of its own and records what this test
// process posts. Test processes that run at the same time wait in the bus's queue for
// the name, so each sees only its own notifications.
class NotificationListener : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Posted {
        uint id = 0;
        QString appName;
        QString title;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    NotificationListener()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notification-listener")))
    {
        m_bus.registerObject(UserNotificationCenter::path, this, QDBusConnection::ExportAllSlots);
        m_bus.interface()->registerService(UserNotificationCenter::service, QDBusConnectionInterface::QueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    }
    ~NotificationListener() override
    {
        m_bus.interface()->unregisterService(UserNotificationCenter::service);
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-listener"));
    }

    // Waits until the bus hands the name to this listener.
    bool owned(int ms = 240000)
    {
        return QTest::qWaitFor(
            [&] {
                return m_bus.interface()->serviceOwner(UserNotificationCenter::service).value()
                    == m_bus.baseService();
            },
            ms);
    }

    // Plays the user's click on a posted notification.
    void click(uint id, const QString& action = QStringLiteral("default"))
    {
        QDBusMessage signal = QDBusMessage::createSignal(UserNotificationCenter::path,
                                                         UserNotificationCenter::interfaceName,
                                                         QStringLiteral("ActionInvoked"));
        signal << id << action;
        m_bus.send(signal);
    }

    QList<Posted> posted;
    // What GetCapabilities answers.
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};

public slots:
    QStringList GetCapabilities() { return capabilities; }

    uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int)
    {
        const uint id = ++m_lastId;
        // Other test processes share the bus: record this process's posts only.
        if (message().service() == QDBusConnection::sessionBus().baseService())
            posted.append(Posted{id, appName, summary, body, actions, hints});
        return id;
    }

    void CloseNotification(uint) {}

    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("listener");
    }

private:
    QDBusConnection m_bus;
    uint m_lastId = 0;
};
