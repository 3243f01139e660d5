/*
 * Checks that the workspace header, tool bar and view show what the store holds, and that menu
 * entries act on the right target. Most tests build a store, put a widget on it, change the store
 * or the busy note, and read the widget back. Programs that would be started are collected by a
 * RecordingLauncher and compared. The main chat shares its id with the workspace, so the workspace
 * id is also used to mark that chat as running or to fill its transcript.
 */
#include "TestRegistry.h"

#include "WorkspaceFixture.h"

#include "features/chat/ChatView.h"
#include "features/workspace/BusyBanner.h"
#include "features/workspace/ChatTabBar.h"
#include "features/workspace/WorkspaceHeader.h"
#include "features/workspace/WorkspaceToolbar.h"
#include "features/workspace/WorkspaceView.h"
#include "shared/theme/AppearanceMode.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Separators come out as a dash, so comparing the list checks the grouping of the menu as well as
// its entries.
QStringList titles(const QMenu* menu)
{
    QStringList out;
    for (const QAction* action : menu->actions())
        out.append(action->isSeparator() ? u"—"_s : action->text());
    return out;
}

// Takes the first action whose text equals the title exactly, and gives null when there is none.
QAction* entry(const QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

} // namespace

// What the header, the tool bar and the view show as the store changes.
class ViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        GitFixture::configureHome();
    }

    void header_data()
    {
        // Names the chat to mark as running: "main", "extra", or empty for neither.
        QTest::addColumn<QString>("running");
        QTest::addColumn<bool>("pr");
        // A value of -1 means that no line counts are put into the store at all, which is not the
        // same as storing zeros.
        QTest::addColumn<int>("additions");
        QTest::addColumn<int>("deletions");
        QTest::addColumn<bool>("repoGone");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("counts");
        QTest::newRow("idle, no counts") << u""_s << false << -1 << -1 << false << u"Idle"_s << false;
        // A running chat outranks an open pull request: both hold here and the state reads
        // "Working". An extra chat counts as much as the main one.
        QTest::newRow("extra chat runs, with a PR") << u"extra"_s << true << 5 << 1 << false << u"Working"_s << true;
        // One side above zero is enough to show the counts, here 0 additions and 1 deletion.
        QTest::newRow("main chat runs") << u"main"_s << false << 0 << 1 << false << u"Working"_s << true;
        // Stored counts of 0 and 0 stay hidden, just like counts that were never set.
        QTest::newRow("PR open, zero counts") << u""_s << true << 0 << 0 << false << u"PR open"_s << false;
        QTest::newRow("repository removed") << u""_s << false << -1 << -1 << true << u"Idle"_s << false;
    }
    void header()
    {
        QFETCH(QString, running);
        QFETCH(bool, pr);
        QFETCH(int, additions);
        QFETCH(int, deletions);
        QFETCH(bool, repoGone);
        QFETCH(QString, state);
        QFETCH(bool, counts);
        StoreFixture::reset();
        const Repo repo = StoreFixture::repo(u"widgets"_s);
        Workspace w = StoreFixture::workspace(repo, u"feature"_s, 1000);
        const ChatTab extra = WorkspaceFixture::chat(u"Chat 2"_s, AgentKind::codex);
        w.extraChats = QList<ChatTab>{extra};
        if (pr)
            w.prURL = u"https://github.com/acme/widgets/pull/4"_s;
        // The state is written before the store is built, because the store takes its repositories
        // and workspaces from there.
        StoreFixture::writeState(repoGone ? QList<Repo>{} : QList<Repo>{repo}, {w});
        AppStore store;
        // The header is built before the chat runs and the counts arrive, so the checks below see
        // it keep up with later changes.
        WorkspaceHeader header(store, w.id);
        if (running == u"main"_s)
            store.setRunning(w.id, true);
        else if (running == u"extra"_s)
            store.setRunning(extra.id, true);
        if (additions >= 0)
            store.setDiffStat(w.id, {additions, deletions});
        QCOMPARE(header.stateText(), state);
        QCOMPARE(header.showsDiffStat(), counts);
        // The name comes from the repository's record and is empty once that is gone. Branch and
        // base belong to the workspace, so they still show.
        QCOMPARE(header.repositoryName(), repoGone ? QString() : u"widgets"_s);
        QCOMPARE(header.branchText(), u"quillmere/feature"_s);
        QCOMPARE(header.baseText(), u"main"_s);
    }

    void pullRequestItem_data()
    {
        QTest::addColumn<std::optional<QString>>("prURL");
        QTest::addColumn<bool>("link");
        QTest::newRow("none") << std::optional<QString>() << false;
        QTest::newRow("an address") << std::optional<QString>(u"https://github.com/acme/widgets/pull/4"_s) << true;
        // Text that is not a web address gives no link, so Create PR stays on offer.
        QTest::newRow("not an address") << std::optional<QString>(u"pull request 4"_s) << false;
        // This optional holds a value, an empty string, and still has to behave like the row
        // without one.
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
    }
    void pullRequestItem()
    {
        QFETCH(std::optional<QString>, prURL);
        QFETCH(bool, link);
        RecordingLauncher launcher;
        WorkspaceToolbar toolbar;
        Workspace w;
        w.baseBranch = u"main"_s;
        w.prURL = prURL;
        toolbar.setWorkspace(w, false);
        // Exactly one of the two actions is visible: the link for a usable address, Create PR
        // otherwise.
        QCOMPARE(toolbar.viewPullRequestAction()->isVisible(), link);
        QCOMPARE(toolbar.createPullRequestAction()->isVisible(), !link);
        if (link) {
            toolbar.viewPullRequestAction()->trigger();
            QCOMPARE(launcher.launches,
                     (QList<RecordingLauncher::Launch>{{u"xdg-open"_s, {u"https://github.com/acme/widgets/pull/4"_s}}}));
        }
        // Held back while busy or running; the link never is.
        toolbar.setWorkspace(w, true);
        QVERIFY(!toolbar.createPullRequestAction()->isEnabled());
        QVERIFY(!toolbar.commitAction()->isEnabled());
        // Without an address the hidden link is expected to be disabled too, so the flag matches
        // the link column in both cases.
        QCOMPARE(toolbar.viewPullRequestAction()->isEnabled(), link);
    }

    // Open In lists the editors found now, then the terminal and the file manager.
    void openIn()
    {
        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        QTemporaryDir bin;
        for (const QString& name : {u"code"_s, u"zeditor"_s}) {
            GitFixture::write(bin.filePath(name), "#!/bin/sh\n");
            // The files need the execute bit to be found as programs; a matching name alone is not
            // enough.
            QFile::setPermissions(bin.filePath(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        Environment env = Environment::systemEnvironment();
        // With a PATH that leads nowhere no editor is found, and the menu starts at its separator.
        env.insert(u"PATH"_s, u"/nowhere"_s);
        LoginEnvironment::reset(env);
        RecordingLauncher launcher;
        AppStore store;
        WorkspaceView view(store, s.workspace.id);
        WorkspaceToolbar* toolbar = view.workspaceToolbar();
        toolbar->rebuildOpenIn();
        QCOMPARE(titles(toolbar->openInMenu()), (QStringList{u"—"_s, u"Terminal"_s, u"Files"_s}));

        env.insert(u"PATH"_s, bin.path());
        LoginEnvironment::reset(env);
        // The menu does not have to notice a new PATH by itself: the environment is replaced
        // first, then the list is rebuilt from it.
        toolbar->rebuildOpenIn();
        // Entries carry the editors' display names, not their commands: code is listed as Visual
        // Studio Code and zeditor as Zed.
        QCOMPARE(titles(toolbar->openInMenu()),
                 (QStringList{u"Visual Studio Code"_s, u"Zed"_s, u"—"_s, u"Terminal"_s, u"Files"_s}));
        entry(toolbar->openInMenu(), u"Files"_s)->trigger();
        QCOMPARE(launcher.launches.size(), 1);
        // The file manager gets the workspace folder as its one argument.
        QCOMPARE(launcher.launches.first().arguments, QStringList{s.workspace.path});
        entry(toolbar->openInMenu(), u"Visual Studio Code"_s)->trigger();
        QCOMPARE(launcher.launches.size(), 2);
        // The editor is started by the full path where it was found, so the launch does not depend
        // on a second search of PATH.
        QCOMPARE(launcher.launches.last().program, bin.filePath(u"code"_s));
        QVERIFY(launcher.launches.last().arguments.contains(s.workspace.path));
        // Drops the PATH set above, which points into a temporary folder that is removed when the
        // test ends.
        LoginEnvironment::reset();
    }

    // The title follows renames; the tool bar's actions wait while a chat runs or the
    // view is busy; the banner floats without moving anything.
    void followsStore()
    {
        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        AppStore store;
        WorkspaceView view(store, s.workspace.id);
        view.resize(1100, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Inside this test the name titles means the spy and hides the helper function above.
        QSignalSpy titles(&view, &WorkspaceView::titleChanged);
        // The chat pane follows the record by itself: a change of the store keeps it.
        const QPointer<ChatView> pane = view.chatPane();
        // While no tab is selected the pane shows the main chat, whose id is the workspace's own.
        QCOMPARE(pane->chatId(), s.workspace.id);
        store.updateWorkspace(s.workspace.id, [](Workspace& w) { w.name = u"renamed"_s; });
        emit store.workspacesChanged();
        QCOMPARE(view.title(), u"renamed"_s);
        // One rename must give one titleChanged, with the new name as its first argument.
        QCOMPARE(titles.size(), 1);
        QCOMPARE(titles.first().first().toString(), u"renamed"_s);
        // A rebuilt pane would differ from the pointer kept earlier, or would have cleared it.
        QCOMPARE(view.chatPane(), pane.data());

        WorkspaceToolbar* toolbar = view.workspaceToolbar();
        QVERIFY(toolbar->commitAction()->isEnabled());
        store.setRunning(s.workspace.id, true);
        QVERIFY(!toolbar->commitAction()->isEnabled());
        QVERIFY(!toolbar->createPullRequestAction()->isEnabled());
        store.setRunning(s.workspace.id, false);
        QVERIFY(toolbar->commitAction()->isEnabled());

        // Kept from before the banner appears, to prove later that the header has not moved.
        const QRect header = view.header()->geometry();
        view.setBusy(u"Opening pull request…"_s);
        QVERIFY(view.banner()->isVisible());
        QCOMPARE(view.banner()->text(), u"Opening pull request…"_s);
        // Below the header, whose state chip it would cover, and over the content without moving it.
        QCOMPARE(view.banner()->y(), header.bottom() + 1 + BusyBanner::kTopOffset);
        QVERIFY(!view.banner()->geometry().intersects(header));
        // Whole pixels can put the centre off by one. In a view 1100 wide, a banner 200 wide at x
        // 450 ends at 649 and has its centre at 549, while half the width is 550.
        QVERIFY(qAbs(view.banner()->geometry().center().x() - view.width() / 2) <= 1);
        QCOMPARE(view.header()->geometry(), header);
        QVERIFY(!toolbar->commitAction()->isEnabled());
        view.setBusy(std::nullopt);
        QVERIFY(view.banner()->isHidden());
        // With no chat running, clearing the busy note alone must enable the actions again.
        QVERIFY(toolbar->commitAction()->isEnabled());
    }

    // Clear Conversation empties the shown chat: the main chat while no tab is selected.
    void clearConversation()
    {
        const ChatTab extra = WorkspaceFixture::chat(u"Chat 2"_s, AgentKind::codex);
        WorkspaceFixture::Setup s = WorkspaceFixture::make({extra});
        AppStore store;
        ChatItem said;
        said.text = u"hello"_s;
        // Both chats get the same item, so clearing the wrong one would show in the checks.
        store.append(s.workspace.id, said);
        store.append(extra.id, said);
        WorkspaceView view(store, s.workspace.id);
        entry(view.workspaceToolbar()->moreMenu(), u"Clear Conversation"_s)->trigger();
        QVERIFY(store.transcript(s.workspace.id).isEmpty());
        // The chat that is not shown must keep its item.
        QCOMPARE(store.transcript(extra.id).size(), 1);
        // Selecting the tab moves the target: the same menu entry now empties the extra chat.
        view.selectChat(extra.id);
        entry(view.workspaceToolbar()->moreMenu(), u"Clear Conversation"_s)->trigger();
        QVERIFY(store.transcript(extra.id).isEmpty());
    }
};

QM_TEST(ViewTest)
#include "view.moc"
