/*
 * Registers callbacks through AppearanceFollower and counts their runs, noting which scheme the
 * view has from inside the callback. One test changes the view's parent or an ancestor, the other
 * the application's choice; both start from dark.
 */
#include "TestRegistry.h"

#include "shared/theme/Appearance.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/AppearanceMode.h"

#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

// Views restyle when the appearance they are drawn in changes, and only then.
class AppearanceFollowerTest : public QObject {
    Q_OBJECT

private slots:
    // The rows that expect no restyle rely on this dark start.
    void initTestCase() { AppearanceMode(AppearanceMode::dark).apply(); }

    void restylesWhenItsSchemeChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("restyles");
        QTest::newRow("moved under a light subtree") << "reparent light" << 1;
        QTest::newRow("moved under a dark subtree") << "reparent dark" << 0;
        QTest::newRow("an ancestor forced light") << "force light" << 1;
        QTest::newRow("an ancestor forced dark") << "force dark" << 0;
        // A palette change also reaches the child view, but its scheme stays the same.
        QTest::newRow("an ancestor's palette tweaked") << "tweak" << 0;
    }

    void restylesWhenItsSchemeChanges()
    {
        QFETCH(QString, change);
        QFETCH(int, restyles);
        QWidget first, second;
        auto* view = new QWidget(&first);
        int count = 0;
        ColorScheme seen = ColorScheme::dark;
        // Registering must not run the callback itself, or the rows that expect 0 would fail.
        AppearanceFollower::follow(view, [&] {
            ++count;
            seen = Appearance::schemeOf(view);
        });

        const ColorScheme scheme = change.endsWith(u"light"_s) ? ColorScheme::light : ColorScheme::dark;
        if (change.startsWith(u"reparent"_s)) {
            // The new parent is forced before the view moves in, so the move is the one change
            // counted.
            Appearance::force(&second, scheme);
            view->setParent(&second);
        } else if (change.startsWith(u"force"_s)) {
            Appearance::force(&first, scheme);
        } else {
            QPalette p = first.palette();
            p.setColor(QPalette::ToolTipBase, Qt::magenta);
            first.setPalette(p);
        }
        // Compared without returning to the event loop: the restyle has to happen during the
        // change, and just once.
        QCOMPARE(count, restyles);
        if (restyles)
            QCOMPARE(seen, ColorScheme::light);
    }

    void restylesOnEveryAppearanceChange()
    {
        QWidget view;
        int count = 0;
        ColorScheme seen = ColorScheme::dark;
        AppearanceFollower::follow(&view, [&] {
            ++count;
            seen = Appearance::schemeOf(&view);
        });
        AppearanceMode(AppearanceMode::light).apply();
        QVERIFY(count >= 1);
        QCOMPARE(seen, ColorScheme::light);
        // The same scheme again may bring another accent colour: still a restyle.
        const int before = count;
        // Applying light twice must raise the count again although the scheme is equal, unlike the
        // moves within dark above.
        AppearanceMode(AppearanceMode::light).apply();
        QVERIFY(count > before);
        AppearanceMode(AppearanceMode::dark).apply();
        QCOMPARE(seen, ColorScheme::dark);
    }
};

QM_TEST(AppearanceFollowerTest)
#include "appearancefollower.moc"
