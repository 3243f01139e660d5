#include "TestRegistry.h"

#include "EventWait.h"
#include "platform/LauncherBadge.h"
#include "platform/NotificationPermission.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QRegularExpression>
#include <QTest>
#include <QVariantMap>

using namespace Qt::StringLiterals;

// Stands in for the desktop's notification service and counts the probes it gets.
// Other test processes share the bus: only this process's probes count.
class FakeNotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    int probes = 0;
public slots:
    QStringList GetCapabilities()
    {
        if (message().service() == QDBusConnection::sessionBus().baseService())
            ++probes;
        return {u"body"_s, u"actions"_s};
    }
};

// Runs on the private session bus that the test script starts; the listener has a
// connection of its own, as a dock would.
class LauncherBadgeTest : public QObject {
    Q_OBJECT

    QList<QDBusMessage> received;
    QDBusConnection listener{QString()};

public slots:
    void onUpdate(const QDBusMessage& message)
    {
        // Other test processes on the same bus have badges of their own.
        if (message.service() == QDBusConnection::sessionBus().baseService())
            received.append(message);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
        listener = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"dock"_s);
        QVERIFY(listener.isConnected());
        QVERIFY(listener.connect(QString(), QString(), u"com.canonical.Unity.LauncherEntry"_s, u"Update"_s, this,
                                 SLOT(onUpdate(QDBusMessage))));
    }

    void cleanupTestCase() { QDBusConnection::disconnectFromBus(u"dock"_s); }

    void updateCarriesTheCount_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("sentCount");
        QTest::addColumn<bool>("visible");
        QTest::newRow("three unread") << qint64(3) << qint64(3) << true;
        QTest::newRow("none hides the badge") << qint64(0) << qint64(0) << false;
        QTest::newRow("negative hides the badge") << qint64(-2) << qint64(0) << false;
    }

    void updateCarriesTheCount()
    {
        QFETCH(qint64, count);
        QFETCH(qint64, sentCount);
        QFETCH(bool, visible);
        received.clear();
        LauncherBadge::shared().setCount(count);
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, EventWait::defaultTimeoutMs);

        const QDBusMessage m = received.first();
        QCOMPARE(m.type(), QDBusMessage::SignalMessage);
        QCOMPARE(m.interface(), u"com.canonical.Unity.LauncherEntry"_s);
        QCOMPARE(m.member(), u"Update"_s);
        QCOMPARE(m.path(), u"/com/canonical/unity/launcherentry/quillmere"_s);
        QCOMPARE(m.signature(), u"sa{sv}"_s);
        QCOMPARE(m.arguments().at(0).toString(), u"application://quillmere.desktop"_s);
        const QVariantMap props = qdbus_cast<QVariantMap>(m.arguments().at(1).value<QDBusArgument>());
        QCOMPARE(props.keys(), (QStringList{u"count"_s, u"count-visible"_s}));
        // Docks read the count as a 64-bit integer ("x").
        QCOMPARE(props.value(u"count"_s).metaType(), QMetaType::fromType<qlonglong>());
        QCOMPARE(props.value(u"count"_s).toLongLong(), sentCount);
        QCOMPARE(props.value(u"count-visible"_s).toBool(), visible);
    }

    void badgeWithoutABusFailsQuietly()
    {
        LauncherBadge badge(u"application://x.desktop"_s, QDBusConnection(u"never-connected"_s));
        // One warning the first time; later counts say nothing more.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^The launcher badge cannot be shown"_s));
        badge.setCount(4);
        QTest::failOnWarning(QRegularExpression(u"launcher badge"_s));
        badge.setCount(5);
    }

    void permissionRequestIsAProbeThatDoesNotWait()
    {
        QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"notifier"_s);
        FakeNotificationService fake;
        QVERIFY(service.registerObject(u"/org/freedesktop/Notifications"_s, &fake, QDBusConnection::ExportAllSlots));
        // Other test processes may hold the name for a while: wait in the bus's queue.
        service.interface()->registerService(u"org.freedesktop.Notifications"_s,
                                             QDBusConnectionInterface::QueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        QTRY_VERIFY_WITH_TIMEOUT(service.interface()->serviceOwner(u"org.freedesktop.Notifications"_s).value()
                                     == service.baseService(),
                                 240000);

        NotificationPermission::request();
        QCOMPARE(fake.probes, 0);
        QTRY_COMPARE_WITH_TIMEOUT(fake.probes, 1, EventWait::defaultTimeoutMs);

        service.unregisterService(u"org.freedesktop.Notifications"_s);
        QDBusConnection::disconnectFromBus(u"notifier"_s);
        // With no service at all, asking changes nothing and returns.
        NotificationPermission::request();
    }
};

QM_TEST(LauncherBadgeTest)
#include "launcherbadge.moc"
