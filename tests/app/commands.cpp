#include "TestRegistry.h"

#include "RepoFixture.h"
#include "TurnFixture.h"

#include "app/AppCommands.h"
#include "app/QuillmereApp.h"
#include "features/window/MainWindow.h"
#include "features/window/PaletteOverlay.h"
#include "features/commands/AppBus.h"
#include "features/palette/CommandPalette.h"
#include "features/sheets/NewWorkspaceSheet.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QMenu* menuTitled(QMenuBar* bar, const QString& title)
{
    for (QAction* action : bar->actions()) {
        if (action->menu() && action->text().remove(u'&') == title)
            return action->menu();
    }
    return nullptr;
}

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

} // namespace

class CommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { GitFixture::configureHome(); }
    void init()
    {
        StoreFixture::reset();
        TurnFixture::presetLoginEnvironment();
    }

    void menus_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("File") << u"File"_s
                              << QStringList{u"New Workspace"_s, u"New Workspace…"_s, u"Add Repository…"_s, u"-"_s,
                                             u"Settings…"_s, u"-"_s, u"Quit"_s}
                              << QStringList{u"Ctrl+N"_s, u"Ctrl+Shift+N"_s, u"Ctrl+O"_s, u"-"_s, u"Ctrl+,"_s, u"-"_s,
                                             u"Ctrl+Q"_s};
        QTest::newRow("Edit") << u"Edit"_s
                              << QStringList{u"Undo"_s, u"Redo"_s, u"-"_s, u"Cut"_s, u"Copy"_s, u"Paste"_s, u"-"_s,
                                             u"Select All"_s}
                              << QStringList{u"Ctrl+Z"_s, u"Ctrl+Shift+Z"_s, u"-"_s, u"Ctrl+X"_s, u"Ctrl+C"_s,
                                             u"Ctrl+V"_s, u"-"_s, u"Ctrl+A"_s};
        QTest::newRow("View") << u"View"_s << QStringList{u"Show Sidebar"_s} << QStringList{u"Ctrl+B"_s};
        QTest::newRow("Agent") << u"Agent"_s << QStringList{u"Stop"_s, u"Refresh Changes"_s}
                               << QStringList{u"Ctrl+."_s, u"Ctrl+Shift+R"_s};
        QStringList goTitles{u"Command Palette…"_s, u"New Chat Tab"_s, u"-"_s, u"Changes"_s, u"Terminal"_s, u"Run"_s,
                             u"Preview"_s, u"-"_s};
        QStringList goKeys{u"Ctrl+K"_s, u"Ctrl+T"_s, u"-"_s, u"Ctrl+Shift+D"_s, u"Ctrl+J"_s, u"Ctrl+R"_s,
                           u"Ctrl+Shift+B"_s, u"-"_s};
        for (int n = 1; n <= 9; ++n) {
            goTitles << u"Workspace "_s + QString::number(n);
            goKeys << u"Ctrl+"_s + QString::number(n);
        }
        QTest::newRow("Go") << u"Go"_s << goTitles << goKeys;
        QTest::newRow("Help") << u"Help"_s << QStringList{u"About Quillmere"_s} << QStringList{QString()};
    }
    void menus()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, keys);
        QuillmereApp app;
        QMenuBar* bar = app.window().menuBar();
        QStringList menus;
        for (QAction* action : bar->actions())
            menus << action->text().remove(u'&');
        QCOMPARE(menus, (QStringList{u"File"_s, u"Edit"_s, u"View"_s, u"Agent"_s, u"Go"_s, u"Help"_s}));
        QMenu* m = menuTitled(bar, menu);
        QVERIFY(m);
        QStringList seenTitles, seenKeys;
        for (QAction* action : m->actions()) {
            seenTitles << (action->isSeparator() ? u"-"_s : action->text());
            seenKeys << (action->isSeparator() ? u"-"_s : action->shortcut().toString(QKeySequence::PortableText));
            // The Edit commands wait for a focused text field; every other command is always on.
            QVERIFY2(action->isEnabled() || menu == u"Edit"_s, qPrintable(action->text()));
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
        there.agent = AgentKind::codex;
        StoreFixture::writeState({first, second}, {there});

        QuillmereApp app;
        QAction* action = command(app.window().menuBar(), u"File"_s, u"New Workspace"_s);
        app.store().select(there.id);
        action->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(app.store().workspaces().size() == 2, 20000);
        const Workspace made = app.store().workspaces().last();
        QCOMPARE(made.repoID, second.id);
        QCOMPARE(made.agent, AgentKind::codex);
        QTRY_COMPARE(app.store().selection(), made.id);

        app.store().select(std::nullopt);
        action->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(app.store().workspaces().size() == 3, 20000);
        QCOMPARE(app.store().workspaces().last().repoID, first.id);
        QCOMPARE(app.store().workspaces().last().agent, AgentKind::claude);
    }

    void newWorkspaceWithoutRepositoriesDoesNothing()
    {
        QuillmereApp app;
        command(app.window().menuBar(), u"File"_s, u"New Workspace"_s)->trigger();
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
        QCOMPARE(app.store().selection(), app.store().orderedWorkspaces().last().id);
        command(bar, u"Go"_s, u"Workspace 1"_s)->trigger();
        QCOMPARE(app.store().selection(), app.store().orderedWorkspaces().first().id);
        for (int n = 6; n <= 9; ++n)
            command(bar, u"Go"_s, u"Workspace "_s + QString::number(n))->trigger();
        QCOMPARE(app.store().selection(), app.store().orderedWorkspaces().first().id);
    }

    void commandsOnTheSelection()
    {
        const Repo r = StoreFixture::repo(u"r"_s);
        const Workspace w = StoreFixture::workspace(r, u"w"_s, 1);
        StoreFixture::writeState({r}, {w});
        QuillmereApp app;
        QMenuBar* bar = app.window().menuBar();
        QSignalSpy tabs(&AppBus::shared(), &AppBus::showInspectorTab);
        QSignalSpy versions(&app.store(), &AppStore::changesVersionChanged);

        // Without a selection: Run only shows the Run tab; Stop and Refresh do nothing.
        command(bar, u"Go"_s, u"Run"_s)->trigger();
        QCOMPARE(tabs.size(), 1);
        QCOMPARE(tabs.at(0).at(0).value<InspectorTab>(), InspectorTab::run);
        QVERIFY(app.store().runProcesses().isEmpty());
        command(bar, u"Agent"_s, u"Stop"_s)->trigger();
        command(bar, u"Agent"_s, u"Refresh Changes"_s)->trigger();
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
        tabs.clear();
        for (const auto& [title, tab] : shown) {
            command(bar, u"Go"_s, title)->trigger();
            QCOMPARE(tabs.last().at(0).value<InspectorTab>(), tab);
        }
        QSignalSpy chats(&AppBus::shared(), &AppBus::newChatTab);
        command(bar, u"Go"_s, u"New Chat Tab"_s)->trigger();
        QCOMPARE(chats.size(), 1);
    }

    // "New Workspace…" opens the sheet on the selected workspace's repository with the
    // focus in Name; without a selection it asks which repository first. The keys, the
    // menu and the palette reach the same command.
    void newWorkspaceSheet_data()
    {
        QTest::addColumn<QString>("via");
        QTest::addColumn<bool>("selected");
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
        Repo second = StoreFixture::repo(u"second & co"_s);
        second.path = GitFixture::makeRepo(dir.filePath(u"b"_s));
        Workspace there = StoreFixture::workspace(second, u"there"_s, 1);
        StoreFixture::writeState({first, second}, {there});

        QuillmereApp app;
        MainWindow& window = app.window();
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        app.store().select(selected ? std::optional(there.id) : std::nullopt);
        if (via == u"keys"_s) {
            QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        } else if (via == u"menu"_s) {
            command(window.menuBar(), u"File"_s, u"New Workspace…"_s)->trigger();
        } else {
            QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
            QVERIFY(window.paletteOverlay());
            CommandPalette* palette = window.paletteOverlay()->palette();
            palette->setQuery(u"New Workspace…"_s);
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
            chooser->actions().last()->trigger();
            chooser->close();
        }
        auto* sheet = window.findChild<NewWorkspaceSheet*>();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(sheet->repo().id, second.id);
        QCOMPARE(sheet->focusWidget(), static_cast<QWidget*>(sheet->nameField()));
        sheet->close();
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
        QTest::keyClick(window.paletteOverlay()->window(), Qt::Key_K, Qt::ControlModifier);
        QVERIFY(!window.paletteOverlay());
    }
};

QM_TEST(CommandsTest)
#include "commands.moc"
