/*
 * Checks that the stored choice, the shared Appearance object and the desktop's portal settings
 * lead to one light or dark scheme, and that theme colours and open windows follow it. A choice
 * takes effect through AppearanceMode::apply(), while desktop values reach Appearance over a
 * private bus given to listenTo(). Results are read back as the scheme, as resolved colours or as
 * pixels grabbed from a widget. The Appearance object is shared by these tests and keeps its state
 * between them, so a test sets the mode it needs, and the bus where the desktop matters.
 */
#include "PortalSettingsProcess.h"
#include "PrivateBus.h"
#include "TestRegistry.h"

#include "platform/DesktopAppearance.h"
#include "platform/UserDefaults.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/theme/Theme.h"
#include "shared/theme/ThemeStyle.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

class AppearanceTest : public QObject {
    Q_OBJECT

    static QColor windowColour(QWidget* w) { return w->grab().toImage().pixelColor(5, 5); }

private slots:
    void currentReadsTheStoredRawValue_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << QVariant() << "dark";
        QTest::newRow("dark") << QVariant(u"dark"_s) << "dark";
        QTest::newRow("light") << QVariant(u"light"_s) << "light";
        QTest::newRow("system") << QVariant(u"system"_s) << "system";
        // Dark is also the fallback, so this row alone cannot tell a match from a miss; the
        // "Light" row shows that the comparison is case-sensitive.
        QTest::newRow("capitalised") << QVariant(u"Dark"_s) << "dark";
        QTest::newRow("Light is not light") << QVariant(u"Light"_s) << "dark";
        QTest::newRow("unknown") << QVariant(u"auto"_s) << "dark";
        QTest::newRow("padded") << QVariant(u" light"_s) << "dark";
        QTest::newRow("empty") << QVariant(u""_s) << "dark";
    }
    void currentReadsTheStoredRawValue()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        auto& d = UserDefaults::standard();
        // An invalid variant stands for "nothing stored". The key is then removed, so that a value
        // left by an earlier test cannot answer instead.
        if (stored.isValid())
            d.setValue(u"appearance"_s, stored);
        else
            d.remove(u"appearance"_s);
        QCOMPARE(AppearanceMode::current().rawValue(), expected);
    }

    void casesLabelsAndOrder()
    {
        QStringList raw, labels;
        for (AppearanceMode m : AppearanceMode::allCases()) {
            raw << m.rawValue();
            labels << m.label();
        }
        QCOMPARE(raw, (QStringList{u"dark"_s, u"light"_s, u"system"_s}));
        QCOMPARE(labels, (QStringList{u"Dark"_s, u"Light"_s, u"Match System"_s}));
        QCOMPARE(AppearanceMode::fromRawValue(u"system"_s), AppearanceMode(AppearanceMode::system));
        // An unknown raw value gives an empty result here, where current() falls back to dark.
        QVERIFY(!AppearanceMode::fromRawValue(u"System"_s));
    }

    void applyRepaintsEveryOpenWindow()
    {
        PrivateBus bus; // no portal on it
        QVERIFY(bus.ok());
        Appearance::shared().listenTo(bus.connect(u"no-portal"_s));

        QWidget plain;
        QWidget ownPalette;
        QPalette p = ownPalette.palette();
        // A window with its own Window colour would keep it if just the application's palette
        // changed. Magenta cannot be mistaken for either canvas colour, so the pixel checks below
        // show that apply() reaches this window too.
        p.setColor(QPalette::Window, Qt::magenta);
        ownPalette.setPalette(p);
        for (QWidget* w : {&plain, &ownPalette}) {
            w->resize(60, 40);
            w->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(&ownPalette));

        QSignalSpy changed(&Appearance::shared(), &Appearance::changed);
        AppearanceMode(AppearanceMode::dark).apply();
        // One apply() may signal more than once, so the count has a lower bound and no exact
        // value.
        QVERIFY(changed.count() >= 1);
        QCOMPARE(Appearance::shared().scheme(), ColorScheme::dark);
        QCOMPARE(windowColour(&plain), QColor(0x060A14));
        QCOMPARE(windowColour(&ownPalette), QColor(0x060A14));
        QCOMPARE(QColor(Theme::canvas), QColor(0x060A14));

        AppearanceMode(AppearanceMode::light).apply();
        QCOMPARE(windowColour(&plain), QColor(0xF6F7F9));
        QCOMPARE(windowColour(&ownPalette), QColor(0xF6F7F9));
        QCOMPARE(QColor(Theme::surface), QColor(0xFFFFFF));
        // The application's style has to be a ThemeStyle wrapped around Fusion; the base style's
        // name is compared without regard to case.
        auto* style = qobject_cast<ThemeStyle*>(QApplication::style());
        QVERIFY(style);
        QCOMPARE(style->baseStyle()->name().toLower(), u"fusion"_s);
    }

    void aForcedPanelKeepsItsAppearance()
    {
        AppearanceMode(AppearanceMode::light).apply();
        QWidget window;
        auto* panel = new QWidget(&window);
        auto* inner = new QWidget(panel);
        Appearance::force(panel, ColorScheme::dark);
        // The forced scheme is inherited: inner was not forced itself but takes dark from its
        // parent, while the window above the panel stays light.
        QCOMPARE(Theme::canvas.resolve(inner), QColor(0x060A14));
        QCOMPARE(Theme::canvas.resolve(&window), QColor(0xF6F7F9));
        QCOMPARE(Theme::accent.resolve(inner), QColor(0x0A84FF));
        QCOMPARE(Theme::accent.resolve(&window), QColor(0x007AFF));
        // QColor stores alpha as an integer, so 0.5 does not come back exactly.
        QVERIFY(qAbs(Theme::accent.opacity(0.5).resolve(ColorScheme::light).alphaF() - 0.5) < 0.01);
    }

    void withoutAPortalMatchSystemIsLight()
    {
        PrivateBus bus;
        QVERIFY(bus.ok());
        // Nothing on this bus answers for the desktop, so "system" has to settle on light with the
        // platform blue.
        Appearance::shared().listenTo(bus.connect(u"empty"_s));
        AppearanceMode(AppearanceMode::system).apply();
        QCOMPARE(Appearance::shared().scheme(), ColorScheme::light);
        QCOMPARE(QColor(Theme::accent), QColor(0x007AFF));
    }

    void matchSystemFollowsThePortalLive()
    {
        PrivateBus bus;
        QVERIFY(bus.ok());
        // The portal lives in a process of its own, as on a desktop: nothing in this process
        // has taught the bus its types before the application subscribes.
        PortalSettingsProcess portal;
        // The portal starts at 1, which reads as dark; 2 is light and 0 is no preference.
        QVERIFY(portal.start(bus.address(), 1));

        QWidget window;
        window.resize(60, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The choice is made before the client joins the bus, so the scheme has to change when the
        // portal's value arrives, with no further apply().
        AppearanceMode(AppearanceMode::system).apply();
        Appearance::shared().listenTo(bus.connect(u"client"_s));
        QTRY_COMPARE(Appearance::shared().scheme(), ColorScheme::dark);
        QCOMPARE(windowColour(&window), QColor(0x060A14));

        QVERIFY(portal.setColorScheme(2));
        QTRY_COMPARE(Appearance::shared().scheme(), ColorScheme::light);
        QCOMPARE(windowColour(&window), QColor(0xF6F7F9));

        // "No preference" reads as light; a dark desktop switches back without a restart.
        QVERIFY(portal.setColorScheme(0));
        // The scheme is light already, so the 0 above leaves no change to wait for; the wait below
        // is for this 1.
        QVERIFY(portal.setColorScheme(1));
        QTRY_COMPARE(Appearance::shared().scheme(), ColorScheme::dark);

        // The desktop's accent replaces the platform blue in either appearance.
        QVERIFY(portal.setAccent(1.0, 0.2, 0.0));
        // Channels are fractions of 255: 1.0 gives 255, 0.2 gives 51 and 0.0 gives 0.
        QTRY_COMPARE(QColor(Theme::accent), QColor(255, 51, 0));
        QCOMPARE(Theme::accent.resolve(ColorScheme::light), QColor(255, 51, 0));
        // Out of range means "not set".
        QVERIFY(portal.setAccent(-1, -1, -1));
        QTRY_COMPARE(QColor(Theme::accent), QColor(0x0A84FF));

        // A fixed choice ignores the desktop.
        AppearanceMode(AppearanceMode::dark).apply();
        QVERIFY(portal.setColorScheme(2));
        // There is no change to wait for here, so a fixed pause gives the portal's signal time to
        // arrive and be ignored.
        QTest::qWait(100);
        QCOMPARE(Appearance::shared().scheme(), ColorScheme::dark);
        // The 2 sent while dark was fixed has to count as soon as apply() returns, since the next
        // check does not wait.
        AppearanceMode(AppearanceMode::system).apply();
        QCOMPARE(Appearance::shared().scheme(), ColorScheme::light);
    }

    void portalValueForms()
    {
        using S = DesktopAppearance::Scheme;
        QCOMPARE(DesktopAppearance::schemeFrom(1u), S::dark);
        QCOMPARE(DesktopAppearance::schemeFrom(2u), S::light);
        QCOMPARE(DesktopAppearance::schemeFrom(7u), S::noPreference);
        // D-Bus may deliver a value wrapped in a variant, which has to be unwrapped before it is
        // read.
        QCOMPARE(DesktopAppearance::schemeFrom(QVariant::fromValue(QDBusVariant(1u))), S::dark);
        QCOMPARE(DesktopAppearance::schemeFrom(u"dark"_s), S::noPreference);
        // 0.5 of 255 is 127.5, which rounds to 128, or 0x80.
        QCOMPARE(DesktopAppearance::accentFrom(QVariantList{0.0, 0.5, 1.0}), std::optional<quint32>(0x0080FF));
        // One channel outside 0 to 1 rejects the whole colour; it is not clamped. A list with too
        // few channels is rejected as well.
        QCOMPARE(DesktopAppearance::accentFrom(QVariantList{0.0, 1.5, 1.0}), std::nullopt);
        QCOMPARE(DesktopAppearance::accentFrom(QVariantList{0.0, 1.0}), std::nullopt);
    }
};

QM_TEST(AppearanceTest)
#include "appearance.moc"
