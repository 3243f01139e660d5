#include "TestRegistry.h"

#include "StoreFixture.h"

#include "core/appstore/AppStore.h"
#include "features/window/RelativeDate.h"
#include "features/window/Sidebar.h"
#include "features/window/WorkspaceRow.h"

#include <QTest>

#include <ctime>

using namespace Qt::StringLiterals;

// A row's age moves on while the sidebar is shown, and only then, read from a fake clock.
class AgesTest : public QObject {
    Q_OBJECT

    QDateTime m_now;

private slots:
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
    }
    void init()
    {
        StoreFixture::reset();
        m_now = QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);
        RelativeDate::setClock([this] { return m_now; });
    }
    void cleanup() { RelativeDate::setClock({}); }

    void secondsThenMinutesThenHours()
    {
        const Repo repo = StoreFixture::repo(u"A"_s);
        const Workspace aging = StoreFixture::workspace(repo, u"aging"_s, TimeStamp::fromDateTime(m_now) - 13);
        const Workspace working = StoreFixture::workspace(repo, u"working"_s, TimeStamp::fromDateTime(m_now) - 13);
        StoreFixture::writeState({repo}, {aging, working});
        AppStore store;
        store.setRunning(working.id, true);
        QWidget window;
        Sidebar sidebar(store, {}, &window);
        window.resize(300, 500);
        sidebar.resize(300, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WorkspaceRow* row = sidebar.row(aging.id);
        QVERIFY(row);
        QCOMPARE(row->stateText(), u"13 sec. ago"_s);
        QVERIFY(sidebar.ageTimer()->isActive());
        // Seconds shown: the next tick comes just after the second is out.
        QCOMPARE(sidebar.ageTimer()->interval(), sidebar.nextAgeChangeMs());
        QVERIFY(sidebar.nextAgeChangeMs() <= 1050);

        m_now = m_now.addSecs(2 * 60);
        sidebar.ageTimer()->start(0);
        QTRY_COMPARE(row->stateText(), u"2 min. ago"_s);
        m_now = m_now.addSecs(3 * 3600);
        sidebar.ageTimer()->start(0);
        QTRY_COMPARE(row->stateText(), u"3 hr. ago"_s);
        // The timer says ages only: a running workspace keeps saying so.
        QCOMPARE(sidebar.row(working.id)->stateText(), u"Working…"_s);

        // Hidden, nothing ticks; shown again, the age is said at once.
        window.hide();
        QVERIFY(!sidebar.ageTimer()->isActive());
        m_now = m_now.addDays(1);
        QTest::qWait(50);
        QCOMPARE(row->stateText(), u"3 hr. ago"_s);
        window.show();
        QCOMPARE(row->stateText(), u"yesterday"_s);
        QVERIFY(sidebar.ageTimer()->isActive());
    }

    // The next tick comes when the first of the shown ages would read differently, and it
    // says every row's age again: no row lags behind a younger one.
    void oneTickForTheFinestUnit_data()
    {
        QTest::addColumn<QList<int>>("ages");
        QTest::addColumn<int>("nextMs");
        QTest::newRow("now") << QList<int>{0} << 1000;
        QTest::newRow("seconds beside hours") << QList<int>{3 * 3600 + 5, 13} << 1000;
        QTest::newRow("minutes") << QList<int>{2 * 60 + 30, 5 * 60 + 50} << 10'000;
        QTest::newRow("hours") << QList<int>{3 * 3600 + 40 * 60} << Sidebar::kAgeRefreshMs;
        QTest::newRow("days") << QList<int>{3 * 86400} << Sidebar::kAgeRefreshMs;
    }
    void oneTickForTheFinestUnit()
    {
        QFETCH(QList<int>, ages);
        QFETCH(int, nextMs);
        const Repo repo = StoreFixture::repo(u"A"_s);
        QList<Workspace> workspaces;
        for (int age : ages)
            workspaces.append(StoreFixture::workspace(repo, u"w%1"_s.arg(age), TimeStamp::fromDateTime(m_now) - age));
        StoreFixture::writeState({repo}, workspaces);
        AppStore store;
        QWidget window;
        Sidebar sidebar(store, {}, &window);
        window.resize(300, 500);
        sidebar.resize(300, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Within the slack that puts the tick just past the change.
        QVERIFY2(qAbs(sidebar.nextAgeChangeMs() - nextMs) <= 50, qPrintable(QString::number(sidebar.nextAgeChangeMs())));
        QVERIFY(sidebar.ageTimer()->isActive());
        QCOMPARE(sidebar.ageTimer()->interval(), sidebar.nextAgeChangeMs());

        // Time moves past the first change; one tick brings every row up to date.
        m_now = m_now.addMSecs(nextMs + 1000);
        sidebar.ageTimer()->start(0);
        QTRY_VERIFY(sidebar.ageTimer()->interval() > 0);
        for (const Workspace& w : std::as_const(workspaces))
            QCOMPARE(sidebar.row(w.id)->stateText(), RelativeDate::named(w.createdAt));
    }
};

QM_TEST(AgesTest)
#include "ages.moc"
