#include "TestRegistry.h"

#include "SidebarStore.h"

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
        SidebarStore store;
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
        QCOMPARE(sidebar.ageTimer()->interval(), Sidebar::kAgeRefreshMs);

        sidebar.ageTimer()->setInterval(10);
        m_now = m_now.addSecs(2 * 60);
        QTRY_COMPARE(row->stateText(), u"2 min. ago"_s);
        m_now = m_now.addSecs(3 * 3600);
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
};

QM_TEST(AgesTest)
#include "ages.moc"
