#include "EventWait.h"
#include "PortalSettingsProcess.h"
#include "PrivateBus.h"
#include "TestRegistry.h"

#include "platform/DesktopAppearance.h"

#include <QTest>

using namespace Qt::StringLiterals;

class DesktopAppearanceTest : public QObject {
    Q_OBJECT

private slots:
    // The first thing this process does on the bus is to follow the desktop, as the
    // application does at start; the portal is another process, so nothing here has met
    // the change signal's value type before.
    void followsTheDesktopFromTheFirstSubscription()
    {
        PrivateBus bus;
        QVERIFY(bus.ok());
        PortalSettingsProcess portal;
        QVERIFY(portal.start(bus.address(), 1));

        DesktopAppearance desktop(bus.connect(u"client"_s));
        desktop.start();
        QTRY_VERIFY_WITH_TIMEOUT(desktop.answered(), EventWait::defaultTimeoutMs);
        QCOMPARE(desktop.scheme(), DesktopAppearance::Scheme::dark);

        QVERIFY(portal.setColorScheme(2));
        QTRY_COMPARE_WITH_TIMEOUT(desktop.scheme(), DesktopAppearance::Scheme::light, EventWait::defaultTimeoutMs);
        QVERIFY(portal.setAccent(0.0, 0.5, 1.0));
        QTRY_COMPARE_WITH_TIMEOUT(desktop.accentRgb(), std::optional<quint32>(0x0080FF), EventWait::defaultTimeoutMs);
    }
};

QM_TEST(DesktopAppearanceTest)
#include "desktopappearance.moc"
