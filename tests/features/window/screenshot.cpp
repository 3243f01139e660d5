/*
 * Saves one picture of the sidebar for each pairing of dark or light with grouped or ungrouped
 * rows. What a workspace keeps, such as its age, pin, status and archived flag, goes into the
 * fixture's state before the AppStore is made. Marks such as running, unread and diff counts are
 * then set on the store, and the sidebar is built last, so it starts from the finished state.
 */
#include "TestRegistry.h"

#include "Screenshots.h"
#include "StoreFixture.h"
#include "TestIsolation.h"

#include "core/appstore/AppStore.h"
#include "core/shell/StreamingProcess.h"
#include "features/window/ArchivedSection.h"
#include "features/window/Sidebar.h"
#include "shared/theme/AppearanceMode.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Where the pictures go: QUILLMERE_SCREENSHOTS when set, else the test's own folder.
} // namespace

// The sidebar with a few repositories and workspaces in every state a row can show.
class SidebarScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    void sidebar_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("grouped");
        QTest::newRow("dark") << true << false;
        QTest::newRow("light") << false << false;
        QTest::newRow("dark grouped") << true << true;
        QTest::newRow("light grouped") << false << true;
    }
    void sidebar()
    {
        QFETCH(bool, dark);
        QFETCH(bool, grouped);
        AppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light).apply();
        UserDefaults::standard().setValue(u"groupByStatus"_s, grouped);
        StoreFixture::reset();
        // One shared now for the ages below, which are offsets in seconds: 7200 is two hours, 3 *
        // 86400 three days.
        const double now = TimeStamp::now();
        const Repo web = StoreFixture::repo(u"widgets-web"_s);
        const Repo api = StoreFixture::repo(u"api"_s);
        // Gets no workspace below, so the picture also covers an empty repository.
        const Repo empty = StoreFixture::repo(u"docs-site"_s);
        Workspace login = StoreFixture::workspace(web, u"fix-login-redirect"_s, now - 300);
        Workspace cache = StoreFixture::workspace(web, u"cache-warmup"_s, now - 3 * 86400);
        cache.prURL = u"https://github.com/acme/widgets/pull/7"_s;
        cache.agent = AgentKind::codex;
        Workspace pinned = StoreFixture::workspace(web, u"release-notes"_s, now - 20 * 86400);
        pinned.pinned = true;
        pinned.status = WorkspaceStatus::done;
        Workspace rate = StoreFixture::workspace(api, u"a-rather-long-workspace-name-that-elides"_s, now - 7200);
        rate.sessionID = u"s-1"_s;
        Workspace old = StoreFixture::workspace(api, u"old-experiment"_s, now - 90 * 86400);
        old.archived = true;
        StoreFixture::writeState({web, api, empty}, {login, cache, pinned, rate, old});

        AppStore store;
        store.setRunning(login.id, true);
        store.setUnread(rate.id, true);
        store.setDiffStat(cache.id, {128, 7});
        store.setDiffStat(rate.id, {1, 0});
        store.setRunProcess(cache.id, std::make_shared<StreamingProcess>(u"/bin/true"_s, QStringList(), QDir::tempPath(),
                                                                         Environment()));
        store.setAgentStatus(AgentKind::claude, AgentStatus{true, true, u"Signed in with your Claude plan"_s});
        store.select(cache.id);
        Sidebar sidebar(store, {});
        // Expanded so that the archived workspace's row is in the picture too.
        sidebar.archivedSection()->setExpanded(true);
        sidebar.resize(280, 640);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        QTest::qWait(100);
        // Both settings go into the name, so the four rows don't overwrite each other: dark and
        // grouped gives sidebar-grouped-dark.png.
        const QString name = u"sidebar-"_s + (grouped ? u"grouped-"_s : QString()) + (dark ? u"dark"_s : u"light"_s);
        QVERIFY(sidebar.grab().save(screenshotFolder() + u'/' + name + u".png"_s));
        // Taken back while the sidebar and the store both still exist.
        store.setRunProcess(cache.id, nullptr);
        // User defaults outlive this row, so the key is removed for whatever test runs next.
        UserDefaults::standard().remove(u"groupByStatus"_s);
    }
};

QM_TEST(SidebarScreenshotTest)
#include "screenshot.moc"
