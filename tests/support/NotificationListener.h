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
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName()))
    {
        using namespace Qt::StringLiterals;
        capabilities = {u"actions"_s, u"body"_s};
        m_bus.registerObject(UserNotificationCenter::path, this, QDBusConnection::ExportAllSlots);
        m_bus.interface()->registerService(UserNotificationCenter::service, QDBusConnectionInterface::QueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    }
    ~NotificationListener() override
    {
        m_bus.interface()->unregisterService(UserNotificationCenter::service);
        QDBusConnection::disconnectFromBus(connectionName());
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

    // Plays the user's click on a posted notification: its default action, or `action`.
    void click(uint id)
    {
        using namespace Qt::StringLiterals;
        click(id, u"default"_s);
    }
    void click(uint id, const QString& action)
    {
        using namespace Qt::StringLiterals;
        QDBusMessage signal = QDBusMessage::createSignal(UserNotificationCenter::path,
                                                         UserNotificationCenter::interfaceName,
                                                         u"ActionInvoked"_s);
        signal << id << action;
        m_bus.send(signal);
    }

    QList<Posted> posted;
    // What GetCapabilities answers: actions and body unless a test says otherwise.
    QStringList capabilities;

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
        using namespace Qt::StringLiterals;
        vendor = u"tests"_s;
        version = u"1"_s;
        specVersion = u"1.2"_s;
        return u"listener"_s;
    }

private:
    static QString connectionName()
    {
        using namespace Qt::StringLiterals;
        return u"notification-listener"_s;
    }

    QDBusConnection m_bus;
    uint m_lastId = 0;
};
