/*
 * Drives a Sidebar on top of an AppStore and checks both directions: menus, keys and clicks must
 * change the store, and changes in the store or the user defaults must show in the rows. A test
 * first prepares a saved state, then makes the AppStore, then the Sidebar on it, while init()
 * clears what an earlier test left. Menu entries are looked up by their titles, so the texts are
 * part of what is checked. Callbacks handed to the sidebar only count or record that they were
 * called.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "RecordingLauncher.h"
#include "RepoFixture.h"
#include "StoreFixture.h"

#include "core/appstore/AppStore.h"
#include "features/window/AgentStatusDots.h"
#include "features/window/ArchivedSection.h"
#include "features/window/Sidebar.h"
#include "features/window/WorkspaceRow.h"
#include "shared/theme/AgentBadge.h"
#include "shared/theme/AppearanceMode.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Turns one level of a menu into its texts, with "-" for a separator, so that entries, order and
// grouping are compared in one go. A submenu shows up as its own title only.
QStringList titles(const QMenu* menu)
{
    QStringList list;
    for (QAction* action : menu->actions())
        list << (action->isSeparator() ? u"-"_s : action->text());
    return list;
}

// Searches depth first and returns the first match, or null. An action's own text is compared
// before its submenu is entered, which is how "Done" is found inside "Status" without naming the
// way there.
QAction* find(const QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == title)
            return action;
        if (action->menu()) {
            if (QAction* inner = find(action->menu(), title))
                return inner;
        }
    }
    return nullptr;
}

void trigger(QMenu* menu, const QString& title)
{
    QAction* action = find(menu, title);
    // A missing title fails the test with that title as the message, and returns before the null
    // action is used.
    QVERIFY2(action, qPrintable(title));
    action->trigger();
}

} // namespace

class SidebarTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Two repositories; A holds "first" (newest) and "second", B is empty; one archived.
    struct State {
        // Made as soon as a State exists, so writeState() can attach workspaces to both
        // repositories.
        Repo a = StoreFixture::repo(u"A"_s);
        Repo b = StoreFixture::repo(u"B"_s);
        Workspace first;
        Workspace second;
        Workspace archived;
    };
    // Returns the same values it writes, so a test knows the ids to ask the store and the sidebar
    // for. Call it before making the AppStore. The ages of 60 and 7200 seconds put "first" ahead
    // of "second".
    State writeState()
    {
        State s;
        s.first = StoreFixture::workspace(s.a, u"first"_s, TimeStamp::now() - 60);
        // A folder that exists, which menusAct() opens and then looks for in the recorded
        // launches.
        s.first.path = m_dir.path();
        // Gives the row the "PR open" text that rowsKeptAndTouchedOneByOne() expects.
        s.first.prURL = u"https://github.com/o/r/pull/2"_s;
        s.second = StoreFixture::workspace(s.a, u"second"_s, TimeStamp::now() - 7200);
        s.archived = StoreFixture::workspace(s.b, u"gone"_s, TimeStamp::now() - 9000);
        s.archived.archived = true;
        s.a.path = m_dir.path();
        StoreFixture::writeState({s.a, s.b}, {s.first, s.second, s.archived});
        return s;
    }

private slots:
    void initTestCase()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        GitFixture::configureHome();
    }
    // Qt Test calls this before each data row as well. A failed check returns early and skips the
    // clean-up at a test's end, so the settings are cleared here too.
    void init()
    {
        StoreFixture::reset();
        UserDefaults::standard().remove(u"groupByStatus"_s);
        UserDefaults::standard().remove(u"defaultAgent"_s);
    }

    void menusAct()
    {
        // The menus are taken as objects and their actions triggered directly, without opening
        // them on screen. The steps depend on their order, as each starts from the store the one
        // before has changed.
        const State s = writeState();
        AppStore store;
        QList<QString> newFor;
        QList<QString> editFor;
        // The first two callbacks serve the repository menu; the three left empty here are the
        // ones bottomBar() checks.
        Sidebar sidebar(store, {[&](const Repo& r) { newFor << r.name; }, [&](const Repo& r) { editFor << r.name; },
                                {}, {}, {}});
        RecordingLauncher launcher;
        // A file named xterm with the execute bit is enough to be found as a terminal. The block
        // closes it before the launcher looks for it.
        QTemporaryDir bin;
        {
            QFile term(bin.filePath(u"xterm"_s));
            QVERIFY(term.open(QIODevice::WriteOnly));
            term.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        }
        Environment env;
        // The only folder on the launcher's PATH, so terminals installed on the machine can't
        // change the result.
        env.insert(u"PATH"_s, bin.path());
        launcher.setEnvironment(env);

        // The test owns the menus it asks for. In the later reset() calls the new menu is built
        // before the old one is deleted.
        std::unique_ptr<QMenu> menu(sidebar.workspaceMenu(s.first));
        QCOMPARE(titles(menu.get()), (QStringList{u"Pin to Top"_s, u"Status"_s, u"Group by Status"_s, u"-"_s,
                                                  u"Open in Files"_s, u"Open in Terminal"_s, u"Copy Path"_s, u"-"_s,
                                                  u"Archive"_s}));
        QCOMPARE(titles(find(menu.get(), u"Status"_s)->menu()),
                 (QStringList{u"Backlog"_s, u"In progress"_s, u"In review"_s, u"Done"_s, u"-"_s, u"Automatic"_s}));
        // Automatic clears the chosen status rather than being one of the choices, so it has no
        // check mark.
        QVERIFY(!find(menu.get(), u"Automatic"_s)->isCheckable());
        trigger(menu.get(), u"Open in Files"_s);
        trigger(menu.get(), u"Open in Terminal"_s);
        // A known text goes in first, so a copy that did nothing can't pass because of what the
        // clipboard already held.
        QGuiApplication::clipboard()->setText(u"before"_s);
        trigger(menu.get(), u"Copy Path"_s);
        QCOMPARE(QGuiApplication::clipboard()->text(), s.first.path);
        // The file manager gets the folder as its argument; the terminal gets no arguments, and
        // the folder is recorded separately.
        QCOMPARE(launcher.launches, (QList<RecordingLauncher::Launch>{
                                        {u"xdg-open"_s, {m_dir.path()}},
                                        {bin.filePath(u"xterm"_s), {}, m_dir.path()}}));

        trigger(menu.get(), u"Pin to Top"_s);
        QCOMPARE(store.workspace(s.first.id)->pinned, std::optional(true));
        trigger(menu.get(), u"Done"_s);
        QCOMPARE(store.workspace(s.first.id)->status, std::optional(WorkspaceStatus::done));
        // Asked for with the store's workspace, since s.first is a copy that is still unpinned.
        menu.reset(sidebar.workspaceMenu(*store.workspace(s.first.id)));
        QCOMPARE(titles(menu.get()).first(), u"Unpin"_s);
        trigger(menu.get(), u"Automatic"_s);
        QCOMPARE(store.workspace(s.first.id)->status, std::nullopt);

        // Grouping from the menu switches the sidebar at once.
        trigger(menu.get(), u"Group by Status"_s);
        QVERIFY(sidebar.model().groupByStatus);
        QVERIFY(sidebar.row(s.first.id)->showsRepo());

        menu.reset(sidebar.repoMenu(s.a));
        QCOMPARE(titles(menu.get()), (QStringList{u"New Workspace…"_s, u"Repository Settings…"_s,
                                                  u"Group Workspaces by Status"_s, u"Show in Files"_s, u"-"_s,
                                                  u"Remove from Quillmere"_s}));
        QVERIFY(find(menu.get(), u"Group Workspaces by Status"_s)->isChecked());
        trigger(menu.get(), u"New Workspace…"_s);
        trigger(menu.get(), u"Repository Settings…"_s);
        QCOMPARE(newFor, QList<QString>{u"A"_s});
        QCOMPARE(editFor, QList<QString>{u"A"_s});
        trigger(menu.get(), u"Group Workspaces by Status"_s);
        QVERIFY(!sidebar.model().groupByStatus);

        // Delete and Remove act at once, without asking.
        menu.reset(sidebar.archivedMenu(s.archived));
        QCOMPARE(titles(menu.get()), (QStringList{u"Restore"_s, u"Delete"_s}));
        // The sidebar isn't shown in this test, so isVisible() would be false either way;
        // isVisibleTo() tells whether the section itself is hidden.
        QVERIFY(sidebar.archivedSection()->isVisibleTo(&sidebar));
        trigger(menu.get(), u"Delete"_s);
        QVERIFY(!store.workspace(s.archived.id));
        // "gone" was the only archived workspace, so the section goes with it.
        QVERIFY(!sidebar.archivedSection()->isVisibleTo(&sidebar));
        menu.reset(sidebar.repoMenu(s.a));
        trigger(menu.get(), u"Remove from Quillmere"_s);
        // Only B is left, and A's rows must have gone along with A.
        QCOMPARE(store.repos().size(), 1);
        QVERIFY(!sidebar.row(s.first.id));
    }

    // The row makes the workspace at once with the setting's agent; an unknown value
    // means Claude Code.
    void newWorkspaceRow_data()
    {
        QTest::addColumn<QString>("defaultAgent");
        QTest::addColumn<AgentKind>("agent");
        QTest::newRow("unset") << QString() << AgentKind::claude;
        QTest::newRow("codex") << u"codex"_s << AgentKind::codex;
        QTest::newRow("nonsense") << u"nonsense"_s << AgentKind::claude;
    }
    void newWorkspaceRow()
    {
        QFETCH(QString, defaultAgent);
        QFETCH(AgentKind, agent);
        RepoFixture::Setup setup = RepoFixture::make();
        // The unset row leaves the key out altogether instead of storing an empty string.
        if (!defaultAgent.isEmpty())
            UserDefaults::standard().setValue(u"defaultAgent"_s, defaultAgent);
        AppStore store;
        int sheets = 0;
        Sidebar sidebar(store, {[&](const Repo&) { ++sheets; }, {}, {}, {}, {}});
        auto* button = qobject_cast<QAbstractButton*>(sidebar.newWorkspaceButton(setup.repo.id));
        QVERIFY(button);
        QVERIFY(button->toolTip().contains(u"A new worktree and branch from main (Ctrl+N)"_s));
        button->click();
        // The workspace may arrive after click() has returned, so the count is polled.
        QTRY_COMPARE_WITH_TIMEOUT(store.workspaces().size(), 1, EventWait::defaultTimeoutMs);
        const Workspace w = store.workspaces().first();
        QCOMPARE(w.agent, agent);
        // In a linked git worktree .git is a file, not a folder; exists() accepts both.
        QVERIFY(QFileInfo(w.path + u"/.git"_s).exists());
        QCOMPARE(store.selection(), std::optional(w.id));
        // Still 0, because the button makes the workspace itself and doesn't go through the New
        // Workspace… callback.
        QCOMPARE(sheets, 0);
        QTRY_VERIFY(sidebar.row(w.id));
        QVERIFY(sidebar.row(w.id)->isSelected());
        // Not among the keys init() clears, so it is removed here.
        UserDefaults::standard().remove(u"workspacesRoot"_s);
    }

    // A signal about one workspace refreshes its row alone; a change of structure keeps
    // the row widgets (and a running badge keeps pulsing).
    void rowsKeptAndTouchedOneByOne()
    {
        const State s = writeState();
        AppStore store;
        Sidebar sidebar(store, {});
        sidebar.resize(300, 600);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        // Both pointers are kept through the changes below. Comparing them with row() later shows
        // that the same widgets are in use, which equal texts alone wouldn't prove.
        WorkspaceRow* first = sidebar.row(s.first.id);
        WorkspaceRow* second = sidebar.row(s.second.id);
        QVERIFY(first && second);
        QCOMPARE(first->stateText(), u"PR open"_s);
        // A mark only a refresh of the second row would set back.
        QCOMPARE(second->badge()->agent(), AgentKind::claude);
        second->badge()->setAgent(AgentKind::codex);

        store.setRunning(s.first.id, true);
        QCOMPARE(first->stateText(), u"Working…"_s);
        QVERIFY(first->badge()->isPulsing());
        QCOMPARE(second->badge()->agent(), AgentKind::codex);

        // Nothing is called on the sidebar: it has to follow the setting by itself, and the checks
        // come at once, without waiting for events.
        UserDefaults::standard().setValue(u"groupByStatus"_s, true);
        QCOMPARE(sidebar.row(s.first.id), first);
        QCOMPARE(sidebar.row(s.second.id), second);
        QVERIFY(first->isVisible());
        QVERIFY(first->badge()->isPulsing());
        QVERIFY(first->showsRepo());

        store.setRunning(s.first.id, false);
        // While the agent ran, "Working…" took the place of the pull request's text; that text
        // returns when the run ends.
        QCOMPARE(first->stateText(), u"PR open"_s);
        QVERIFY(!first->badge()->isPulsing());
    }

    void keyboardAndClicks()
    {
        const State s = writeState();
        AppStore store;
        Sidebar sidebar(store, {});
        sidebar.resize(300, 600);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        sidebar.setFocus();

        // The first Down lands on the first row, and the selection is read from the store as well
        // as from the row.
        QTest::keyClick(&sidebar, Qt::Key_Down);
        QCOMPARE(store.selection(), std::optional(s.first.id));
        QVERIFY(sidebar.row(s.first.id)->isSelected());
        QTest::keyClick(&sidebar, Qt::Key_Down);
        QCOMPARE(store.selection(), std::optional(s.second.id));
        // "second" is the last selectable row: one more Down neither wraps to the top nor enters
        // the archived section.
        QTest::keyClick(&sidebar, Qt::Key_Down);
        QCOMPARE(store.selection(), std::optional(s.second.id));
        // The first Up reaches "first" and the other has nowhere to go, so the selection must stay
        // there.
        QTest::keyClick(&sidebar, Qt::Key_Up);
        QTest::keyClick(&sidebar, Qt::Key_Up);
        QCOMPARE(store.selection(), std::optional(s.first.id));
        QVERIFY(!sidebar.row(s.second.id)->isSelected());

        QTest::keyClick(&sidebar, Qt::Key_F10, Qt::ShiftModifier);
        // Polled, as the menu may open only once events are handled. The cast also rejects a popup
        // that isn't a menu.
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QCOMPARE(titles(menu).last(), u"Archive"_s);
        // Closed so that no popup is active during the mouse clicks that follow.
        menu->close();

        QTest::mouseClick(sidebar.row(s.second.id), Qt::LeftButton);
        QCOMPARE(store.selection(), std::optional(s.second.id));

        // Archived rows only offer their menu.
        ArchivedSection* archived = sidebar.archivedSection();
        archived->setExpanded(true);
        QListView* list = archived->list();
        QTRY_VERIFY(list->isVisible());
        // An item view takes mouse input on its viewport, and visualRect() is in the viewport's
        // coordinates, so this hits the middle of the first archived row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        // The click must change neither the store's selection nor the list's own.
        QCOMPARE(store.selection(), std::optional(s.second.id));
        QCOMPARE(list->selectionModel()->selectedIndexes().size(), 0);
    }

    // Each keyboard way to the context menu opens the selected row's menu at that row,
    // wherever the pointer is. On X11 the Menu key reaches the focused widget as a
    // keyboard context-menu request first, and the key itself only after.
    void menuKeysOpenTheSelectedRowsMenu_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Shift+F10") << u"shift-f10"_s;
        QTest::newRow("Menu key") << u"menu-key"_s;
        QTest::newRow("context-menu request from the keyboard") << u"request"_s;
    }

    void menuKeysOpenTheSelectedRowsMenu()
    {
        QFETCH(QString, way);
        const State s = writeState();
        AppStore store;
        // The lower of A's two rows is selected, so a menu opened at the top row or at the
        // sidebar's corner would be told apart.
        store.select(s.second.id);
        Sidebar sidebar(store, {});
        sidebar.resize(300, 600);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        sidebar.setFocus();

        if (way == u"shift-f10"_s) {
            QTest::keyClick(&sidebar, Qt::Key_F10, Qt::ShiftModifier);
        } else if (way == u"menu-key"_s) {
            QTest::keyClick(&sidebar, Qt::Key_Menu);
        } else {
            // As the platform sends it: at the widget's input position, not at a row.
            QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(0, 0), sidebar.mapToGlobal(QPoint(0, 0)));
            // Delivered before sendEvent() returns, so whether the sidebar accepted it can be read
            // right after.
            QApplication::sendEvent(&sidebar, &request);
            QVERIFY(request.isAccepted());
        }
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QCOMPARE(titles(menu).last(), u"Archive"_s);
        const WorkspaceRow* selected = sidebar.row(s.second.id);
        // Both sides are in global coordinates: the menu's top left corner must lie within the
        // selected row.
        QVERIFY(QRect(selected->mapToGlobal(QPoint(0, 0)), selected->size()).contains(menu->pos()));
        menu->close();
    }

    // Before the first paint only a screenful of sections and rows is made, the others hold
    // their places; they follow the paint in their order, selection included, or come at
    // once when a row or a section's new-workspace row is asked for.
    void rowsPastTheFirstScreenFollowThePaint_data()
    {
        QTest::addColumn<int>("repos");
        QTest::addColumn<int>("perRepo");
        QTest::addColumn<bool>("inWindow"); // else the sidebar is the window
        // 80 rows in one section, so the section itself has to be made in part.
        QTest::newRow("one long section") << 1 << 80 << false;
        // 30 sections of 3 make 90 rows, so whole sections have to wait.
        QTest::newRow("many short sections") << 30 << 3 << false;
        QTest::newRow("many short sections, in a window") << 30 << 3 << true;
    }
    void rowsPastTheFirstScreenFollowThePaint()
    {
        QFETCH(int, repos);
        QFETCH(int, perRepo);
        QFETCH(bool, inWindow);
        QList<Repo> repoList;
        QList<Workspace> workspaces;
        for (int r = 0; r < repos; ++r) {
            // Padded to two digits, so sorting by name gives the same order as by number: Repo02
            // before Repo10.
            repoList << StoreFixture::repo(u"Repo%1"_s.arg(r, 2, 10, QChar(u'0')));
            // Each workspace is about a minute older than the one before: with 3 per repository, r
            // = 2 and i = 1 give 60 * 8 = 480 seconds.
            for (int i = 0; i < perRepo; ++i)
                workspaces << StoreFixture::workspace(repoList.last(), u"ws%1-%2"_s.arg(r).arg(i),
                                                      TimeStamp::now() - 60 * (r * perRepo + i + 1));
        }
        StoreFixture::writeState(repoList, workspaces);
        AppStore store;
        // The last row is selected on purpose: the selection mustn't pull it into the first
        // screenful, yet has to show once the row is made.
        const QUuid last = workspaces.last().id;
        store.select(last);
        auto sections = [](const Sidebar& sidebar) {
            return sidebar.findChildren<QWidget*>(u"repoSection"_s).size();
        };

        // Declared before the sidebar, so it is destroyed after it. The other way round, the host
        // would delete its child, which lives on the stack.
        QWidget host;
        auto* hostLayout = new QVBoxLayout(&host);
        hostLayout->setContentsMargins(0, 0, 0, 0);
        Sidebar sidebar(store, {}, inWindow ? &host : nullptr);
        if (inWindow)
            hostLayout->addWidget(&sidebar);
        QWidget* window = sidebar.window();
        // Stays null until the sidebar calls the function below, which shows when the section is
        // made.
        QPointer<QWidget> cloud;
        sidebar.setCloudSection([&cloud] {
            cloud = new QWidget;
            cloud->setFixedHeight(40);
            return cloud.data();
        });
        // The model lists the workspaces from the start, so the full order is known while most row
        // widgets are still to come.
        const QList<QUuid> order = sidebar.model().selectableRows();
        QCOMPARE(order.size(), workspaces.size());
        // Made as the window is polished to be shown, for its height, not the screen's.
        window->resize(300, 600);
        // Sets off the making of the first rows without showing the window. The size has to be set
        // before, as the number of rows depends on it.
        window->ensurePolished();
        const qsizetype early = sidebar.findChildren<WorkspaceRow*>().size();
        QVERIFY(early > 0);
        QVERIFY2(early < workspaces.size(), qPrintable(QString::number(early)));
        const int rowHeight = sidebar.findChild<WorkspaceRow*>()->sizeHint().height();
        // A few rows of slack over the window's 600 pixels, far from the screen's height.
        QVERIFY2((early - 3) * rowHeight <= 600, qPrintable(QString::number(early)));
        // The rows made must be the first ones in the order, without gaps and without the selected
        // last row.
        for (WorkspaceRow* row : sidebar.findChildren<WorkspaceRow*>())
            QVERIFY(order.indexOf(row->workspaceId()) < early);
        // With a single repository its one section already exists, so there is nothing to compare.
        if (repos > 1)
            QVERIFY2(sections(sidebar) < repos, qPrintable(QString::number(sections(sidebar))));

        // Laid out as it is shown, before its first paint: the rows made reach past the
        // bottom of the sidebar, so the first frame shows no empty place.
        window->show();
        // Only posted layout requests are delivered, several times over so that one layout's
        // change can reach the next. The event loop doesn't run, so the remaining rows can't
        // arrive yet.
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(sidebar.findChildren<WorkspaceRow*>().size(), early);
        int lowest = 0;
        // Finds the lower edge of the lowest row, in the sidebar's coordinates like the viewport's
        // bottom below, so the two can be compared.
        for (WorkspaceRow* row : sidebar.findChildren<WorkspaceRow*>())
            lowest = std::max(lowest, row->mapTo(&sidebar, QPoint(0, row->height())).y());
        const QWidget* viewport = sidebar.findChild<QScrollArea*>()->viewport();
        const int bottom = viewport->mapTo(&sidebar, QPoint(0, viewport->height())).y();
        QVERIFY2(lowest >= bottom, qPrintable(u"%1 of %2"_s.arg(lowest).arg(bottom)));
        // The cloud's section lies below them all: it waits with them, not even made.
        QVERIFY(!cloud);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Waiting runs the event loop, which lets the remaining rows come in.
        QTRY_COMPARE(sidebar.findChildren<WorkspaceRow*>().size(), workspaces.size());
        QTRY_VERIFY(cloud && cloud->isVisibleTo(&sidebar));
        QCOMPARE(sections(sidebar), repos);
        QVERIFY(sidebar.row(last)->isSelected());
        // Below zero, so that a first row at the very top, 0, still counts as lower.
        int previousTop = -1;
        for (const QUuid& id : order) {
            WorkspaceRow* row = sidebar.row(id);
            QVERIFY(row->isVisible());
            const int top = row->mapTo(&sidebar, QPoint()).y();
            // Strictly greater, so two rows at the same height fail as well as two in the wrong
            // order.
            QVERIFY2(top > previousTop, qPrintable(row->workspaceName()));
            previousTop = top;
        }
        // Each section's new-workspace row comes after its rows and before the next section.
        QWidget* lastButton = sidebar.newWorkspaceButton(repoList.last().id);
        QVERIFY(lastButton && lastButton->isVisible());
        QVERIFY(lastButton->mapTo(&sidebar, QPoint()).y() > previousTop);
        QTRY_VERIFY(cloud->mapTo(&sidebar, QPoint()).y() > lastButton->mapTo(&sidebar, QPoint()).y());

        // Not shown at all, so no paint brings the rows. Asking for the last one has to make those
        // before it too, in the same call.
        Sidebar unpainted(store, {});
        QVERIFY(unpainted.findChildren<WorkspaceRow*>().size() < workspaces.size());
        QVERIFY(unpainted.row(last));
        QCOMPARE(unpainted.findChildren<WorkspaceRow*>().size(), workspaces.size());
        QCOMPARE(sections(unpainted), repos);
        QVERIFY(unpainted.row(last)->isSelected());

        // A fresh sidebar, since the one above already has its sections. Here the button is what
        // asks for them.
        Sidebar asked(store, {});
        QVERIFY(asked.newWorkspaceButton(repoList.last().id));
        QCOMPARE(sections(asked), repos);
    }

    void bottomBar()
    {
        writeState();
        AppStore store;
        int added = 0;
        int cloned = 0;
        int settings = 0;
        Sidebar sidebar(store, {{}, {}, [&] { ++added; }, [&] { ++cloned; }, [&] { ++settings; }});
        // The menu belongs to the button and is read without opening it.
        QMenu* menu = sidebar.addRepositoryButton()->menu();
        QCOMPARE(titles(menu), (QStringList{u"Open Local Repository…"_s, u"Clone from URL…"_s}));
        trigger(menu, u"Open Local Repository…"_s);
        trigger(menu, u"Clone from URL…"_s);
        // A click on the status dots runs the last callback, the one for settings.
        sidebar.statusDots()->click();
        // A callback that ran twice fails just as one that didn't run.
        QCOMPARE(QList<int>({added, cloned, settings}), QList<int>({1, 1, 1}));
    }
};

QM_TEST(SidebarTest)
#include "sidebar.moc"
