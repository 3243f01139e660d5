/*
 * Drives the sidebar's workspace row and the agent status dots against an AppStore and checks the
 * text, marks, colours, heights and tips they report. The row tests write a state, build a store
 * from it and hand that store to a row; where a test changes the store later, it calls refresh
 * before reading the row again. The appearance is shared by all the tests: it is set to dark once
 * at the start, and the contrast test that changes it has to put it back. The dots test replaces
 * the login environment for the length of one probe.
 */
#include "TestRegistry.h"

#include "FakeAgents.h"
#include "StoreFixture.h"

#include "core/appstore/AppStore.h"
#include "core/shell/LoginEnvironment.h"
#include "core/shell/StreamingProcess.h"
#include "features/window/AgentStatusDots.h"
#include "features/window/WorkspaceRow.h"
#include "shared/theme/AgentBadge.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/theme/ControlColors.h"
#include "shared/theme/DiffStat.h"
#include "shared/theme/Theme.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

class WorkspaceRowTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase() { AppearanceMode(AppearanceMode::dark).apply(); }
    void init() { StoreFixture::reset(); }

    // At most one of "Working…", "PR open" and the age, in that order; the repository's
    // name first only where asked for and only while the repository exists.
    void secondLine_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("pr");
        QTest::addColumn<bool>("showRepo");
        QTest::addColumn<bool>("repoListed");
        QTest::addColumn<QString>("repoText");
        QTest::addColumn<QString>("state");
        QTest::newRow("running with a PR") << true << true << false << true << QString() << u"Working…"_s;
        QTest::newRow("PR") << false << true << false << true << QString() << u"PR open"_s;
        QTest::newRow("neither") << false << false << false << true << QString() << u"3 hr. ago"_s;
        QTest::newRow("repository shown") << true << false << true << true << u"A"_s << u"Working…"_s;
        QTest::newRow("repository removed") << false << false << true << false << QString() << u"3 hr. ago"_s;
    }
    void secondLine()
    {
        QFETCH(bool, running);
        QFETCH(bool, pr);
        QFETCH(bool, showRepo);
        QFETCH(bool, repoListed);
        QFETCH(QString, repoText);
        QFETCH(QString, state);

        const Repo repo = StoreFixture::repo(u"A"_s);
        // The extra 60 seconds put the age at 10,860 s, just past three hours, so it does not sit
        // on the boundary of "3 hr. ago".
        Workspace w = StoreFixture::workspace(repo, u"w"_s, TimeStamp::now() - 3 * 3600 - 60);
        if (pr)
            w.prURL = u"https://github.com/o/r/pull/1"_s;
        // Without the repository in the list, the workspace's repoID points at nothing; the row
        // must then leave the name out even though it was asked for.
        StoreFixture::writeState(repoListed ? QList<Repo>{repo} : QList<Repo>{}, {w});
        AppStore store;
        store.setRunning(w.id, running);
        WorkspaceRow row(store, w.id, showRepo);
        QCOMPARE(row.repoText(), repoText);
        QCOMPARE(row.stateText(), state);
        QCOMPARE(row.badge()->isRunning(), running);
        QCOMPARE(row.workspaceName(), u"w"_s);

        // When the turn ends the pull request shows again.
        store.setRunning(w.id, false);
        // The row is told to read the store again; for the cases that were not running, the text
        // simply has to stay the same.
        row.refresh();
        QCOMPARE(row.stateText(), pr ? u"PR open"_s : u"3 hr. ago"_s);
    }

    // "Working…" and "PR open" read at 4.5:1 on the selected row, the faintest ground they
    // sit on, in both appearances.
    void stateReadsOnTheSelectedRow_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("dark");
        for (bool dark : {false, true}) {
            QTest::addRow("working, %s", dark ? "dark" : "light") << true << dark;
            QTest::addRow("PR open, %s", dark ? "dark" : "light") << false << dark;
        }
    }
    void stateReadsOnTheSelectedRow()
    {
        QFETCH(bool, running);
        QFETCH(bool, dark);
        AppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light).apply();
        const Repo repo = StoreFixture::repo(u"A"_s);
        Workspace w = StoreFixture::workspace(repo, u"w"_s, TimeStamp::now());
        // The pull request is set in both cases: with a turn running "Working…" wins over it,
        // otherwise "PR open" is the text measured.
        w.prURL = u"https://github.com/o/r/pull/1"_s;
        StoreFixture::writeState({repo}, {w});
        AppStore store;
        store.setRunning(w.id, running);
        QWidget sidebar;
        // The row is drawn over its parent, so the parent has to fill itself with the sidebar
        // colour for the grabbed picture to show the real ground. That colour is resolved after
        // the appearance is applied, since it differs between light and dark.
        sidebar.setAutoFillBackground(true);
        QPalette palette = sidebar.palette();
        palette.setColor(QPalette::Window, Theme::sidebar.resolve(&sidebar));
        sidebar.setPalette(palette);
        auto* row = new WorkspaceRow(store, w.id, false, &sidebar);
        row->setSelected(true);
        row->resize(260, row->sizeHint().height());
        sidebar.resize(row->size());
        const QImage shot = sidebar.grab().toImage();
        // Samples the painted ground at x = 240 of 260, halfway down. The point has to miss text
        // and marks, or the ratio would compare the wrong colours.
        const QColor ground = shot.pixelColor(row->width() - 20, row->height() / 2);
        const QColor text = row->stateColor();
        // Dark goes back before the check, because a failing QVERIFY2 returns at once and would
        // leave the light appearance to later tests. Both colours have been read by now.
        AppearanceMode(AppearanceMode::dark).apply();
        const double ratio = ControlColors::contrast(text, ground);
        QVERIFY2(ratio >= 4.5, qPrintable(u"%1 on %2: %3"_s.arg(text.name(), ground.name()).arg(ratio)));
    }

    // A row is as tall whatever its second line shows: the row below never moves when the
    // change counts go after a revert, a turn starts or a pull request opens.
    void oneHeight()
    {
        const Repo repo = StoreFixture::repo(u"A"_s);
        const Workspace plain = StoreFixture::workspace(repo, u"w"_s, TimeStamp::now() - 3 * 3600);
        Workspace withPR = StoreFixture::workspace(repo, u"pr"_s, TimeStamp::now() - 3 * 3600);
        withPR.prURL = u"https://github.com/o/r/pull/1"_s;
        StoreFixture::writeState({repo}, {plain, withPR});
        AppStore store;
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        layout->setSpacing(0);
        // This row shows the repository's name and the one below does not, so the equal heights
        // checked further down cover that difference too.
        auto* row = new WorkspaceRow(store, plain.id, true, &column);
        auto* below = new WorkspaceRow(store, withPR.id, false, &column);
        layout->addWidget(row);
        layout->addWidget(below);
        // The stretch takes up what is left of the 300 pixels; otherwise the layout could share it
        // out between the rows and hide a change in their own height.
        layout->addStretch(1);
        column.resize(260, 300);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QCOMPARE(below->stateText(), u"PR open"_s);
        const int top = below->y();
        QCOMPARE(below->height(), row->height());

        // A changed size hint reaches the layout through a posted LayoutRequest, so that event is
        // delivered before the position is read. Without this, below->y() could still be the old
        // value and the test would pass for nothing.
        const auto settle = [&] {
            row->refresh();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        };
        store.setDiffStat(plain.id, {7, 1});
        settle();
        QVERIFY(row->shownCounts());
        QCOMPARE(below->y(), top);
        store.setRunning(plain.id, true);
        settle();
        QCOMPARE(below->y(), top);
        store.setRunning(plain.id, false);
        // Zero on both sides counts as no change, so the counts disappear as they would after a
        // revert.
        store.setDiffStat(plain.id, {0, 0});
        settle();
        QVERIFY(!row->shownCounts());
        QCOMPARE(below->y(), top);
    }

    void marks()
    {
        const Repo repo = StoreFixture::repo(u"A"_s);
        Workspace w = StoreFixture::workspace(repo, u"w"_s, TimeStamp::now());
        Workspace unpinned = StoreFixture::workspace(repo, u"unpinned"_s, TimeStamp::now());
        unpinned.pinned = false;
        StoreFixture::writeState({repo}, {w, unpinned});
        AppStore store;
        WorkspaceRow row(store, w.id, false);
        // A second row on the same store shows that marks set for one workspace do not leak to
        // another.
        WorkspaceRow other(store, unpinned.id, false);
        QVERIFY(!row.showsPin() && !other.showsPin());
        QVERIFY(!row.shownCounts());
        QVERIFY(!row.showsUnread());
        QVERIFY(!row.showsRunMark());

        store.togglePin(w.id);
        store.setDiffStat(w.id, {0, 0});
        row.refresh();
        QVERIFY(row.showsPin());
        QVERIFY(!row.shownCounts());

        store.setDiffStat(w.id, {1, 0});
        store.setUnread(w.id, true);
        // The test calls nothing on this process: having one set in the store is enough for the
        // run mark.
        store.setRunProcess(w.id, std::make_shared<StreamingProcess>(u"/bin/true"_s, QStringList(), m_dir.path(),
                                                                     Environment()));
        row.refresh();
        QVERIFY(row.shownCounts());
        // Once one side is above zero both are printed, so {1, 0} gives "+1−0", with a true minus
        // sign and not a hyphen.
        QCOMPARE(DiffStat::additionsText(row.shownCounts()->additions) + DiffStat::deletionsText(row.shownCounts()->deletions),
                 u"+1−0"_s);
        QVERIFY(row.showsUnread());
        QVERIFY(row.showsRunMark());
        QVERIFY(!other.showsUnread());

        // The run mark names itself under the pointer; the rest of the row has no tip.
        row.resize(260, row.sizeHint().height());
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // Sends the help event straight to the row, which spares the test the hover delay. The
        // event needs the point twice, in the row's own coordinates and on the screen.
        const auto tipAt = [&row](QPoint at) {
            QHelpEvent help(QEvent::ToolTip, at, row.mapToGlobal(at));
            QCoreApplication::sendEvent(&row, &help);
        };
        // The run mark sits near the right edge: at a width of 260 this is x = 244, while x = 60
        // below falls well away from it.
        tipAt(QPoint(row.width() - 16, row.height() / 2));
        QTRY_COMPARE(QToolTip::text(), u"Run script is running"_s);
        tipAt(QPoint(60, row.height() / 2));
        // Qt may take a moment to hide a tip, so the check is repeated until the text is empty.
        QTRY_VERIFY(QToolTip::text().isEmpty());

        store.select(w.id);
        row.refresh();
        QVERIFY(!row.showsUnread());
        store.setRunProcess(w.id, nullptr);
    }

    // Orange and "Checking…" before the first probe; after a real probe of fake programs,
    // green for the signed-in agent and the store's detail for each. A click opens settings.
    void statusDots()
    {
        const QString bin = m_dir.filePath(u"bin"_s);
        QVERIFY(QDir().mkpath(bin));
        // The empty u"" literal makes the path macro join on as UTF-16, so the whole becomes one
        // QString literal.
        const QString recorded = u"" QUILLMERE_FIXTURES "/agents/"_s;
        writeFakeAgent(bin + u"/claude"_s, u"claude"_s, recorded + u"claude/auth-status-signed-in"_s,
                       m_dir.filePath(u"calls.log"_s), m_dir.filePath(u"env.txt"_s));
        writeFakeAgent(bin + u"/codex"_s, u"codex"_s, recorded + u"codex/login-status-signed-out"_s,
                       m_dir.filePath(u"calls.log"_s), m_dir.filePath(u"env.txt"_s));
        // The fake programs' folder comes first on the path, so they are found ahead of any
        // installed claude or codex; the system folders stay behind it for ordinary tools.
        LoginEnvironment::reset(Environment{{u"PATH"_s, bin + u":/usr/bin:/bin"_s},
                                                              {u"HOME"_s, QDir::homePath()}});

        AppStore store;
        int opened = 0;
        AgentStatusDots dots(store, [&] { ++opened; });
        dots.resize(dots.sizeHint());
        // The colour before the probe is kept as the reference, so the later checks need no fixed
        // colour value.
        const QColor orange = dots.dotColor(AgentKind::claude);
        QCOMPARE(dots.dotColor(AgentKind::codex), orange);
        QCOMPARE(dots.dotToolTip(AgentKind::claude), u"Claude Code: Checking…"_s);
        QCOMPARE(dots.dotToolTip(AgentKind::codex), u"Codex: Checking…"_s);
        QVERIFY(dots.dotRect(AgentKind::claude).right() < dots.dotRect(AgentKind::codex).left());

        // Runs the event loop until the probe's coroutine has finished. The environment is reset
        // straight after it, before any check that could return early.
        QCoro::waitFor(store.refreshStatuses());
        LoginEnvironment::reset();
        QVERIFY(dots.dotColor(AgentKind::claude) != orange);
        QVERIFY(dots.dotColor(AgentKind::claude).green() > dots.dotColor(AgentKind::claude).red());
        // Orange covers two states: not yet checked and not signed in. Only the tip tells them
        // apart.
        QCOMPARE(dots.dotColor(AgentKind::codex), orange);
        QCOMPARE(dots.dotToolTip(AgentKind::claude), u"Claude Code: Signed in with your Claude plan"_s);
        QCOMPARE(dots.dotToolTip(AgentKind::codex), u"Codex: Not signed in"_s);

        dots.click();
        QCOMPARE(opened, 1);
    }
};

QM_TEST(WorkspaceRowTest)
#include "workspacerow.moc"
