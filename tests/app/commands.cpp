/*
 * Drives the app through its menu bar, shortcuts, command palette and tool bar and checks that
 * they reach the same commands and agree on when a command applies. A test writes whatever stored
 * state it needs before building a QuillmereApp, which starts from that state, then selects a
 * workspace or clears the selection and triggers actions. Results are read from the store, from
 * the window, or from spies on AppBus, which is shared by the whole process and therefore outlives
 * each app. Menu entries are found by their shown text or by the id that serves as their object
 * name.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "RepoFixture.h"
#include "TurnFixture.h"

#include "app/AppCommands.h"
#include "app/QuillmereApp.h"
#include "features/window/MainWindow.h"
#include "features/window/PaletteOverlay.h"
#include "features/commands/AppBus.h"
#include "features/palette/CommandPalette.h"
#include "features/commands/CommandTable.h"
#include "features/sheets/NewWorkspaceSheet.h"
#include "features/workspace/WorkspaceToolbar.h"
#include "features/workspace/WorkspaceView.h"
#include "RecordingLauncher.h"

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Compares with the mnemonic mark taken out, so "&File" and "File" both match "File"; text()
// returns a copy, so the action keeps its mark. Null when no top-level menu has that title.
QMenu* menuTitled(QMenuBar* bar, const QString& title)
{
    for (QAction* action : bar->actions()) {
        if (action->menu() && action->text().remove(u'&') == title)
            return action->menu();
    }
    return nullptr;
}

// Finds an entry directly in a top-level menu, not in a submenu, by its text as the action holds
// it: "Commit && Push…" with both ampersands. A hidden or greyed entry is found too, which
// workspaceNumbers() needs.
QAction* command(QMenuBar* bar, const QString& menu, const QString& title)
{
    QMenu* m = menuTitled(bar, menu);
    if (!m)
        return nullptr;
    for (QAction* action : m->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

// The application's window, active at its usual size, with `w` shown; null when it never
// got there, with what did not come in `failure`.
WorkspaceView* showWorkspace(QuillmereApp& app, const Workspace& w, const char*& failure)
{
    MainWindow& window = app.window();
    window.resize(1360, 860);
    window.show();
    window.activateWindow();
    // Reports through `failure` because QVERIFY ends the function with a bare return, which one
    // returning a pointer cannot have. The callers pass the text to QVERIFY2; on success it is
    // left as they set it.
    if (!QTest::qWaitForWindowActive(&window, EventWait::defaultTimeoutMs)) {
        failure = "the main window never became active";
        return nullptr;
    }
    app.store().select(w.id);
    if (!QTest::qWaitFor([&] { return qobject_cast<WorkspaceView*>(window.detail()) != nullptr; },
                         EventWait::defaultTimeoutMs)) {
        failure = "the selected workspace's view never showed";
        return nullptr;
    }
    return qobject_cast<WorkspaceView*>(window.detail());
}

} // namespace

// Builds a new app in each test, so that selection, enabled state and open sheets do not carry
// over.
class CommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { GitFixture::configureHome(); }
    void init()
    {
        StoreFixture::reset();
        TurnFixture::presetLoginEnvironment();
    }

    // The titles and keys run in parallel: entry i of one belongs to entry i of the other. A
    // separator is "-" in both, and an empty key stands for an entry without a shortcut. Hidden
    // entries are not listed.
    void menus_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("File") << u"File"_s
                              << QStringList{u"New Workspace"_s, u"New Workspace with Options…"_s, u"Add Repository…"_s,
                                             u"-"_s, u"Settings…"_s, u"-"_s, u"Quit"_s}
                              << QStringList{u"Ctrl+N"_s, u"Ctrl+Shift+N"_s, u"Ctrl+O"_s, u"-"_s, u"Ctrl+,"_s, u"-"_s,
                                             u"Ctrl+Q"_s};
        QTest::newRow("Edit") << u"Edit"_s
                              << QStringList{u"Undo"_s, u"Redo"_s, u"-"_s, u"Cut"_s, u"Copy"_s, u"Paste"_s, u"-"_s,
                                             u"Select All"_s}
                              << QStringList{u"Ctrl+Z"_s, u"Ctrl+Shift+Z"_s, u"-"_s, u"Ctrl+X"_s, u"Ctrl+C"_s,
                                             u"Ctrl+V"_s, u"-"_s, u"Ctrl+A"_s};
        QTest::newRow("View") << u"View"_s << QStringList{u"Show Sidebar"_s, u"Show or Hide Inspector"_s}
                              << QStringList{u"Ctrl+B"_s, u"Ctrl+Shift+I"_s};
        QTest::newRow("Workspace") << u"Workspace"_s
                                   << QStringList{u"Commit && Push…"_s, u"Create PR"_s, u"-"_s, u"Open In"_s, u"-"_s,
                                                  u"Clear Conversation"_s, u"Discard All Changes…"_s, u"-"_s,
                                                  u"Archive Workspace"_s}
                                   << QStringList{u"Ctrl+Shift+K"_s, u"Ctrl+Shift+G"_s, u"-"_s, QString(), u"-"_s,
                                                  QString(), QString(), u"-"_s, QString()};
        QTest::newRow("Agent") << u"Agent"_s << QStringList{u"Stop"_s, u"Refresh Changes"_s}
                               << QStringList{u"Ctrl+."_s, u"Ctrl+Shift+R"_s};
        // As many workspaces as there are.
        QTest::newRow("Go") << u"Go"_s
                            << QStringList{u"Command Palette…"_s, u"New Chat Tab"_s, u"-"_s, u"Changes"_s,
                                           u"Pull Request"_s, u"Terminal"_s, u"Run"_s, u"Preview"_s, u"-"_s,
                                           u"Workspace 1"_s, u"Workspace 2"_s}
                            << QStringList{u"Ctrl+K"_s, u"Ctrl+T"_s, u"-"_s, u"Ctrl+Shift+D"_s, u"Ctrl+Shift+P"_s,
                                           u"Ctrl+J"_s, u"Ctrl+R"_s, u"Ctrl+Shift+B"_s, u"-"_s, u"Ctrl+1"_s,
                                           u"Ctrl+2"_s};
        QTest::newRow("Help") << u"Help"_s << QStringList{u"About Quillmere"_s} << QStringList{QString()};
    }
    void menus()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, keys);
        const Repo r = StoreFixture::repo(u"r"_s);
        // Two workspaces, so that the Go menu shows Workspace 1 and Workspace 2 and its further
        // numbers stay hidden.
        StoreFixture::writeState({r}, {StoreFixture::workspace(r, u"one"_s, 2), StoreFixture::workspace(r, u"two"_s, 1)});
        QuillmereApp app;
        // Clears whatever the app may have selected at its start, since the enabled states below
        // hold without a selection.
        app.store().select(std::nullopt);
        QMenuBar* bar = app.window().menuBar();
        QStringList menus;
        for (QAction* action : bar->actions())
            menus << action->text().remove(u'&');
        QCOMPARE(menus,
                 (QStringList{u"File"_s, u"Edit"_s, u"View"_s, u"Workspace"_s, u"Agent"_s, u"Go"_s, u"Help"_s}));
        QMenu* m = menuTitled(bar, menu);
        QVERIFY(m);
        QStringList seenTitles, seenKeys;
        for (QAction* action : m->actions()) {
            if (!action->isVisible())
                continue;
            seenTitles << (action->isSeparator() ? u"-"_s : action->text());
            // PortableText gives the same spelling, such as "Ctrl+Shift+N", whatever the platform
            // or language.
            seenKeys << (action->isSeparator() ? u"-"_s : action->shortcut().toString(QKeySequence::PortableText));
            // Without a workspace shown, the commands on it wait; the Edit commands wait for
            // a focused text field; every other command is on.
            const bool onWorkspace = menu == u"Workspace"_s || action->text() == u"New Chat Tab"_s ||
                                     action->text() == u"Show or Hide Inspector"_s;
            // An entry has to be enabled exactly when the bracket is false: in File it is false,
            // so the entry must be on; in Workspace it is true, so it must be grey. Separators are
            // let through either way.
            QVERIFY2(action->isEnabled() != (onWorkspace || menu == u"Edit"_s) || action->isSeparator(),
                     qPrintable(action->text()));
            QVERIFY(action->icon().isNull());
        }
        QCOMPARE(seenTitles, titles);
        QCOMPARE(seenKeys, keys);
    }

    // The workspace is made where the selection is, with its agent; without a selection in
    // the first repository with Claude Code.
    void newWorkspaceFollowsTheSelection()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(u"a"_s));
        QDir().mkpath(dir.filePath(u"b"_s));
        Repo first = StoreFixture::repo(u"first"_s);
        first.path = GitFixture::makeRepo(dir.filePath(u"a"_s));
        Repo second = StoreFixture::repo(u"second"_s);
        second.path = GitFixture::makeRepo(dir.filePath(u"b"_s));
        UserDefaults::standard().setValue(u"workspacesRoot"_s, dir.filePath(u"ws"_s));
        Workspace there = StoreFixture::workspace(second, u"there"_s, 1);
        // Codex and the second repository, because the fallback is Claude Code in the first: only
        // then can a value taken from the selection be told from the fallback.
        there.agent = AgentKind::codex;
        StoreFixture::writeState({first, second}, {there});

        QuillmereApp app;
        QAction* action = command(app.window().menuBar(), u"File"_s, u"New Workspace"_s);
        app.store().select(there.id);
        action->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(app.store().workspaces().size() == 2, EventWait::defaultTimeoutMs);
        const Workspace made = app.store().workspaces().last();
        QCOMPARE(made.repoID, second.id);
        QCOMPARE(made.agent, AgentKind::codex);
        QTRY_COMPARE(app.store().selection(), made.id);

        // The workspace just made is selected, so the selection is cleared to reach the other
        // case.
        app.store().select(std::nullopt);
        action->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(app.store().workspaces().size() == 3, EventWait::defaultTimeoutMs);
        QCOMPARE(app.store().workspaces().last().repoID, first.id);
        QCOMPARE(app.store().workspaces().last().agent, AgentKind::claude);
    }

    void newWorkspaceWithoutRepositoriesDoesNothing()
    {
        QuillmereApp app;
        command(app.window().menuBar(), u"File"_s, u"New Workspace"_s)->trigger();
        // Making a workspace takes time, so a wrong one would not show at once; the wait gives it
        // the chance to appear before the list is found empty.
        QTest::qWait(100);
        QVERIFY(app.store().workspaces().isEmpty());
        QCOMPARE(app.store().lastError(), std::nullopt);
    }

    void workspaceNumbers()
    {
        const Repo r = StoreFixture::repo(u"r"_s);
        QList<Workspace> five;
        for (int i = 0; i < 5; ++i)
            five << StoreFixture::workspace(r, u"w%1"_s.arg(i), 10 - i);
        StoreFixture::writeState({r}, five);
        QuillmereApp app;
        QMenuBar* bar = app.window().menuBar();
        command(bar, u"Go"_s, u"Workspace 5"_s)->trigger();
        // The numbers follow the store's order, which need not be the order the workspaces were
        // written in, so the ends of that order are compared.
        QCOMPARE(app.store().selection(), app.store().orderedWorkspaces().last().id);
        command(bar, u"Go"_s, u"Workspace 1"_s)->trigger();
        QCOMPARE(app.store().selection(), app.store().orderedWorkspaces().first().id);
        // The menu holds entries for numbers past the last workspace, merely hidden. Triggering
        // one changes nothing: the selection is still Workspace 1 from the step before.
        for (int n = 6; n <= 9; ++n) {
            QAction* beyond = command(bar, u"Go"_s, u"Workspace "_s + QString::number(n));
            QVERIFY(!beyond->isVisible());
            beyond->trigger();
        }
        QCOMPARE(app.store().selection(), app.store().orderedWorkspaces().first().id);
    }

    void commandsOnTheSelection()
    {
        const Repo r = StoreFixture::repo(u"r"_s);
        const Workspace w = StoreFixture::workspace(r, u"w"_s, 1);
        StoreFixture::writeState({r}, {w});
        QuillmereApp app;
        QMenuBar* bar = app.window().menuBar();
        // The bus is shared by the process, so the spy counts from here on and has to be set up
        // before the first trigger.
        QSignalSpy tabs(&AppBus::shared(), &AppBus::showInspectorTab);
        QSignalSpy versions(&app.store(), &AppStore::changesVersionChanged);

        // Without a selection: Run only shows the Run tab; Stop and Refresh do nothing.
        command(bar, u"Go"_s, u"Run"_s)->trigger();
        QCOMPARE(tabs.size(), 1);
        QCOMPARE(tabs.at(0).at(0).value<InspectorTab>(), InspectorTab::run);
        QVERIFY(app.store().runProcesses().isEmpty());
        command(bar, u"Agent"_s, u"Stop"_s)->trigger();
        command(bar, u"Agent"_s, u"Refresh Changes"_s)->trigger();
        // Neither Stop nor Refresh Changes may report a change when there is no workspace to
        // report it for.
        QCOMPARE(versions.size(), 0);

        // With one, Refresh Changes reloads that workspace's changes.
        app.store().select(w.id);
        command(bar, u"Agent"_s, u"Refresh Changes"_s)->trigger();
        QCOMPARE(versions.size(), 1);
        QCOMPARE(versions.at(0).at(0).toUuid(), w.id);

        const QList<std::pair<QString, InspectorTab>> shown{
            {u"Changes"_s, InspectorTab::changes},
            {u"Terminal"_s, InspectorTab::terminal},
            {u"Preview"_s, InspectorTab::preview},
        };
        // Each round below compares the newest signal. The three tabs differ, so one left by the
        // round before cannot pass for the present one.
        tabs.clear();
        for (const auto& [title, tab] : shown) {
            command(bar, u"Go"_s, title)->trigger();
            QCOMPARE(tabs.last().at(0).value<InspectorTab>(), tab);
        }
        QSignalSpy chats(&AppBus::shared(), &AppBus::newChatTab);
        command(bar, u"Go"_s, u"New Chat Tab"_s)->trigger();
        QCOMPARE(chats.size(), 1);
    }

    // "New Workspace with Options…" opens the sheet on the selected workspace's repository with the
    // focus in Name; without a selection it asks which repository first. The keys, the
    // menu and the palette reach the same command.
    void newWorkspaceSheet_data()
    {
        QTest::addColumn<QString>("via");
        QTest::addColumn<bool>("selected");
        // Four of the six pairings are run. Each way occurs at least once, and the question for a
        // repository is reached from the menu and from the palette.
        QTest::newRow("keys, selection") << u"keys"_s << true;
        QTest::newRow("menu, selection") << u"menu"_s << true;
        QTest::newRow("menu, none selected") << u"menu"_s << false;
        QTest::newRow("palette, none selected") << u"palette"_s << false;
    }
    void newWorkspaceSheet()
    {
        QFETCH(QString, via);
        QFETCH(bool, selected);
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(u"a"_s));
        QDir().mkpath(dir.filePath(u"b"_s));
        Repo first = StoreFixture::repo(u"first"_s);
        first.path = GitFixture::makeRepo(dir.filePath(u"a"_s));
        // The ampersand tests the chooser: a menu takes a single one as a mnemonic mark, so the
        // name has to appear there as "second && co".
        Repo second = StoreFixture::repo(u"second & co"_s);
        second.path = GitFixture::makeRepo(dir.filePath(u"b"_s));
        Workspace there = StoreFixture::workspace(second, u"there"_s, 1);
        StoreFixture::writeState({first, second}, {there});

        QuillmereApp app;
        MainWindow& window = app.window();
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The selected workspace lies in the second repository, so a sheet that simply took the
        // first would be caught.
        app.store().select(selected ? std::optional(there.id) : std::nullopt);
        if (via == u"keys"_s) {
            QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        } else if (via == u"menu"_s) {
            command(window.menuBar(), u"File"_s, u"New Workspace with Options…"_s)->trigger();
        } else {
            QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
            QVERIFY(window.paletteOverlay());
            CommandPalette* palette = window.paletteOverlay()->palette();
            palette->setQuery(u"New Workspace with Options…"_s);
            QCOMPARE(palette->entries().size(), 1);
            palette->choose();
        }
        if (!selected) {
            QVERIFY(!window.findChild<NewWorkspaceSheet*>());
            QMenu* chooser = window.repoChooser();
            QVERIFY(chooser);
            QTRY_VERIFY(chooser->isVisible());
            QStringList names;
            for (QAction* action : chooser->actions()) {
                if (action->isEnabled())
                    names << action->text();
            }
            QCOMPARE(names, (QStringList{u"first"_s, u"second && co"_s}));
            // Unlike a click, trigger() leaves the menu open, hence the close() after it. The last
            // entry is the second repository, the one the sheet is expected on.
            chooser->actions().last()->trigger();
            chooser->close();
        }
        auto* sheet = window.findChild<NewWorkspaceSheet*>();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(sheet->repo().id, second.id);
        // Asks the sheet which of its widgets holds its focus, which is answered even while its
        // window is not the active one.
        QCOMPARE(sheet->focusWidget(), static_cast<QWidget*>(sheet->nameField()));
        sheet->close();
    }

    // Every command of the table is where it says: in its menu (or submenu) with its key,
    // greyed and listed as it applies, in the palette when it applies, and its key reaches
    // it (and only it) with the focus in the message, a workspace shown.
    void everyCommandWhereDeclared()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(u"r"_s));
        Repo r = StoreFixture::repo(u"r"_s);
        r.path = GitFixture::makeRepo(dir.filePath(u"r"_s));
        Workspace w = StoreFixture::workspace(r, u"w"_s, 1);
        w.path = r.path;
        StoreFixture::writeState({r}, {w});
        RecordingLauncher launcher;
        QuillmereApp app;
        MainWindow& window = app.window();
        const char* failure = nullptr;
        WorkspaceView* view = showWorkspace(app, w, failure);
        QVERIFY2(view, failure);
        QTRY_VERIFY(QApplication::focusWidget() && view->isAncestorOf(QApplication::focusWidget()));

        QMenuBar* bar = window.menuBar();
        QMenu* workspaceMenu = bar->findChild<QMenu*>(u"workspaceMenu"_s);
        QVERIFY(workspaceMenu);
        // The submenus are not opened here, so the signal that announces their opening is sent by
        // hand; one that fills itself on that signal would otherwise lack the entries looked for
        // below.
        for (QAction* action : workspaceMenu->actions()) {
            if (action->menu())
                emit action->menu()->aboutToShow();
        }
        AppBus::shared().postCommandPalette();
        QVERIFY(window.paletteOverlay());
        QStringList inPalette;
        for (const CommandPalette::Entry& entry : window.paletteOverlay()->palette()->entries())
            inPalette << entry.id;
        // The same post opens the palette and, when it is open, closes it; it has to be gone
        // before keys are sent to the message.
        AppBus::shared().postCommandPalette();
        QVERIFY(!window.paletteOverlay());

        const QList<CommandTable::Command> table = CommandTable::build(app.store(), {});
        QHash<QString, QAction*> byKey;
        for (const CommandTable::Command& command : table) {
            const char* id = qPrintable(command.id);
            QAction* action = bar->findChild<QAction*>(command.id);
            if (command.menu == CommandTable::Menu::none) {
                QVERIFY2(!action, id);
            } else {
                QVERIFY2(action, id);
                auto* menu = qobject_cast<QMenu*>(action->parent());
                QVERIFY2(menu && menu->actions().contains(action), id);
                // An entry in a submenu has that submenu as its parent, and the submenu has the
                // top-level menu as its own, so one more step up leads to the menu the table
                // names.
                if (!command.submenu.isEmpty()) {
                    QCOMPARE(menu->title(), command.submenu);
                    menu = qobject_cast<QMenu*>(menu->parent());
                }
                QCOMPARE(menu->title(), CommandTable::menuTitle(command.menu));
                // The menu doubles an ampersand to show it: "Commit && Push…" there is "Commit &
                // Push…" in the table.
                QCOMPARE(action->text().replace(u"&&"_s, u"&"_s), command.title);
                QCOMPARE(action->shortcut(), command.key);
                QVERIFY2(action->isEnabled() == command.enabled, id);
                QVERIFY2(action->isVisible() == command.listed, id);
            }
            // In the palette exactly when it has a palette title and applies now; a greyed command
            // stays in the menu but is not offered here.
            QVERIFY2(inPalette.contains(command.id) == (!command.paletteTitle.isEmpty() && command.enabled),
                     id);
            if (command.key.isEmpty())
                continue;
            // Two actions with one key would make the shortcut ambiguous, and Qt then triggers
            // neither of them.
            QVERIFY2(!byKey.contains(command.key.toString()), id);
            byKey.insert(command.key.toString(), action);
        }
        // The table's commands on the workspace apply now: its tool bar is there and idle.
        for (const QString& id : {u"commitAndPush"_s, u"pullRequest"_s, u"toggleInspector"_s, u"newChatTab"_s,
                                 u"clearConversation"_s, u"discardAllChanges"_s, u"archive"_s, u"workspace1"_s})
            QVERIFY2(bar->findChild<QAction*>(id)->isEnabled(), qPrintable(id));
        QVERIFY(!bar->findChild<QAction*>(u"workspace2"_s)->isVisible());

        // Each key reaches its own command only: the commands are cut off from their work,
        // which the other tests do, so that nothing opens or quits here.
        QHash<QAction*, int> triggered;
        for (QAction* action : std::as_const(byKey)) {
            // Removes every receiver of the signal, the app's own included. From here on these
            // actions have no effect but the count, so nothing further down may rely on triggering
            // one.
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            QObject::connect(action, &QAction::triggered, this, [&triggered, action] { ++triggered[action]; });
        }
        for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) {
            triggered.clear();
            const QKeyCombination combination = QKeySequence(it.key())[0];
            // Sent to the widget with the focus, as typing is, so that a key the message field
            // kept for itself would show up as a command that did not fire.
            QTest::keyClick(QApplication::focusWidget(), combination.key(), combination.keyboardModifiers());
            // A greyed or hidden command must not answer to its key, so it is expected to count 0
            // and a live one 1.
            const bool live = it.value()->isEnabled() && it.value()->isVisible();
            QVERIFY2(triggered.value(it.value()) == (live ? 1 : 0), qPrintable(it.key()));
            // Reading with value() adds nothing to the hash, so its size is the number of
            // different actions the key set off.
            QVERIFY2(triggered.size() <= 1, qPrintable(it.key()));
        }

        // While the tool bar holds its work, so do the menu and the palette.
        view->setBusy(u"Opening pull request…"_s);
        QVERIFY(!bar->findChild<QAction*>(u"commitAndPush"_s)->isEnabled());
        QVERIFY(!bar->findChild<QAction*>(u"pullRequest"_s)->isEnabled());
        AppBus::shared().postCommandPalette();
        QStringList busyPalette;
        for (const CommandPalette::Entry& entry : window.paletteOverlay()->palette()->entries())
            busyPalette << entry.id;
        AppBus::shared().postCommandPalette();
        QVERIFY(!busyPalette.contains(u"commitAndPush"_s));
        QVERIFY(busyPalette.contains(u"discardAllChanges"_s));
        view->setBusy(std::nullopt);
        QVERIFY(bar->findChild<QAction*>(u"commitAndPush"_s)->isEnabled());
    }

    // "Show or Hide Inspector" is checked while the inspector is on screen, whichever way it
    // came or went, and a screen reader hears it so.
    void inspectorEntryFollowsTheInspector()
    {
        const Repo r = StoreFixture::repo(u"r"_s);
        const Workspace w = StoreFixture::workspace(r, u"w"_s, 1);
        StoreFixture::writeState({r}, {w});
        // Two rounds on one stored state: the first ends with the inspector hidden, so the second
        // shows that a new app starts with it on screen all the same.
        for (int start = 0; start < 2; ++start) {
            QuillmereApp app;
            const char* failure = nullptr;
            WorkspaceView* view = showWorkspace(app, w, failure);
            QVERIFY2(view, failure);
            MainWindow& window = app.window();
            QMenu* viewMenu = menuTitled(window.menuBar(), u"View"_s);
            QAction* entry = window.menuBar()->findChild<QAction*>(u"toggleInspector"_s);
            QVERIFY(entry && entry->isCheckable());
            QCOMPARE(entry->text(), u"Show or Hide Inspector"_s);
            // Reads the entry as assistive technology would: the menu's child at the action's
            // index, which has to be both checkable and checked.
            const auto heard = [viewMenu, entry] {
                QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(viewMenu);
                QAccessibleInterface* item = menu->child(int(viewMenu->actions().indexOf(entry)));
                return item->state().checkable && item->state().checked;
            };
            // Shown at every start, as the view shows it.
            QVERIFY(view->inspectorOnScreen());
            QVERIFY(entry->isChecked());
            QVERIFY(heard());

            // The key and the tool bar's button.
            QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
            QVERIFY(!view->inspectorOnScreen());
            QVERIFY(!entry->isChecked());
            QVERIFY(!heard());
            view->workspaceToolbar()->inspectorAction()->trigger();
            QVERIFY(view->inspectorOnScreen());
            QVERIFY(entry->isChecked());

            // Stepping aside in a window too narrow for it, and back once there is room.
            const QSize wide = window.size();
            // Leaves the chat its least width and 40 pixels more, too little for the inspector. It
            // gives way by itself here, so it also has to return by itself once the old size is
            // back.
            window.resize(WorkspaceView::kChatMinWidth + 40, wide.height());
            QTRY_VERIFY(!view->inspectorOnScreen());
            QVERIFY(!entry->isChecked());
            window.resize(wide);
            QTRY_VERIFY(view->inspectorOnScreen());
            QVERIFY(entry->isChecked());

            // Hidden from the menu, shown again by asking for one of its tabs.
            entry->trigger();
            QVERIFY(!view->inspectorOnScreen());
            QVERIFY(!entry->isChecked());
            // Asking for a tab has to bring back an inspector the user has hidden, not merely
            // choose the tab inside it.
            AppBus::shared().postShowInspectorTab(InspectorTab::changes);
            QVERIFY(view->inspectorOnScreen());
            QVERIFY(entry->isChecked());
            // Hidden as the app quits: the next start shows it again, and checks it.
            entry->trigger();
            QVERIFY(!entry->isChecked());
        }
    }

    // The tool bar's buttons are Tab stops, in their order.
    void toolBarByTab()
    {
        const Repo r = StoreFixture::repo(u"r"_s);
        const Workspace w = StoreFixture::workspace(r, u"w"_s, 1);
        StoreFixture::writeState({r}, {w});
        QuillmereApp app;
        const char* failure = nullptr;
        WorkspaceView* view = showWorkspace(app, w, failure);
        QVERIFY2(view, failure);
        WorkspaceToolbar* toolbar = view->workspaceToolbar();
        QTRY_VERIFY(toolbar && toolbar->isVisible());
        // From the action, widgetForAction() leads to its button. "Open In" is where the walk
        // starts, so it is missing from the four names collected.
        QWidget* first = toolbar->widgetForAction(toolbar->openInAction());
        first->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(first->hasFocus());
        QStringList reached;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            auto* button = qobject_cast<QToolButton*>(QApplication::focusWidget());
            // A "?" stands for a stop that is not a tool button with an action, so a wrong stop
            // shows up in the comparison at its own place.
            reached << (button && button->defaultAction() ? button->defaultAction()->text() : u"?"_s);
        }
        QCOMPARE(reached, (QStringList{u"Commit && Push"_s, u"Create PR"_s, u"Inspector"_s, u"More"_s}));
        // Space opens a menu button's menu, as a click does (and waits in it until it closes).
        auto opened = std::make_shared<bool>(false);
        QMenu* more = toolbar->moreMenu();
        // Queued before the key press, because the open menu holds keyClick() in its own event
        // loop: the timer fires in there, notes that the menu is visible and closes it, which lets
        // keyClick() return. The flag is shared, so the closure keeps it alive if the timer fires
        // later than this function ends.
        QTimer::singleShot(0, more, [more, opened] {
            *opened = more->isVisible();
            more->close();
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(*opened);
    }

    // The palette by its keys: Ctrl+K opens, Ctrl+K again closes.
    void paletteByKeys()
    {
        QuillmereApp app;
        MainWindow& window = app.window();
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(window.paletteOverlay());
        // Sent to the window the overlay is in and checked without a wait: the palette has to be
        // gone once the key press has been handled.
        QTest::keyClick(window.paletteOverlay()->window(), Qt::Key_K, Qt::ControlModifier);
        QVERIFY(!window.paletteOverlay());
    }
};

QM_TEST(CommandsTest)
#include "commands.moc"
