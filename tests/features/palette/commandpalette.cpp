/*
 * Runs CommandPalette against an AppStore and checks which entries it lists, in what order and
 * with what texts, how keys and clicks move through them, and what choosing one does. The palette
 * tests write their state through StoreFixture before they create the store, then open a palette
 * on that store. The list holds the workspaces, then the fixed commands, then those for the
 * selected workspace, and the indexes in the checks rest on that order. Effects are observed
 * through hooks, AppBus signals, the recorded launches and the store's selection. The last test
 * resolves the target of a new workspace from the store alone.
 */
#include "TestRegistry.h"

#include "RecordingLauncher.h"
#include "StoreFixture.h"

#include "core/shell/LoginEnvironment.h"
#include "features/commands/NewWorkspaceTarget.h"
#include "features/palette/CommandPalette.h"
#include "features/commands/AppBus.h"
#include "shared/cloud/CloudConfig.h"
#include "shared/theme/AppearanceMode.h"

#include <QLineEdit>
#include <QFile>
#include <QListView>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Gives the entry ids in list order. A workspace's entry has its UUID as id and a command a short
// fixed word, so one comparison covers both kinds and their order.
QStringList ids(const CommandPalette& palette)
{
    QStringList list;
    for (const CommandPalette::Entry& entry : palette.entries())
        list << entry.id;
    return list;
}

// These eleven are listed with or without a selection, in this order. Behind the three workspaces
// of writeState() they take the indexes 3 to 13: "new" is 3, "terminal" 6 and "web" 13.
const QStringList kFixed{u"new"_s,     u"sheet"_s,   u"repo"_s,    u"terminal"_s, u"changes"_s, u"pr"_s,
                         u"run"_s,     u"preview"_s, u"sidebar"_s, u"settings"_s, u"web"_s};
// On a selected workspace that shows no tool bar: those that need none.
const QStringList kOnSelection{u"newChatTab"_s, u"openTerminal"_s, u"archive"_s, u"finder"_s};

} // namespace

class CommandPaletteTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // "login" and "docs" in repository "web", "paths" in "termite"; "docs" is on a branch
    // that names the terminal.
    struct State {
        Repo web = StoreFixture::repo(u"web"_s);
        Repo termite = StoreFixture::repo(u"termite"_s);
        Workspace login;
        Workspace docs;
        Workspace paths;
        // The form in which a palette entry carries a workspace's UUID: capitals, no braces.
        // Comparing with another form would match no entry.
        QString id(const Workspace& w) const { return w.id.toString(QUuid::WithoutBraces).toUpper(); }
    };
    State writeState()
    {
        State s;
        // The numbers 300, 200 and 100 decide the order: the tests expect the workspace with the
        // greatest number first, so login, docs, paths.
        s.login = StoreFixture::workspace(s.web, u"login"_s, 300);
        s.docs = StoreFixture::workspace(s.web, u"docs"_s, 200);
        s.docs.branch = u"feature/Terminal-UI"_s;
        s.docs.agent = AgentKind::codex;
        // A folder that exists for the whole test run, so that the subtitle and the launch of the
        // "finder" entry can be compared with a known path.
        s.docs.path = m_dir.path();
        s.paths = StoreFixture::workspace(s.termite, u"paths"_s, 100);
        StoreFixture::writeState({s.web, s.termite}, {s.login, s.docs, s.paths});
        return s;
    }

private slots:
    void initTestCase() { AppearanceMode(AppearanceMode::dark).apply(); }
    // Qt Test calls this before each data row too, not just before each test function, so the rows
    // do not build on one another.
    void init() { StoreFixture::reset(); }

    void filter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected"); // workspace names or fixed ids
        QTest::newRow("empty") << QString() << QStringList{u"login"_s, u"docs"_s, u"paths"_s} + kFixed;
        QTest::newRow("blank") << u" \t "_s << QStringList{u"login"_s, u"docs"_s, u"paths"_s} + kFixed;
        // Blanks around the query are dropped and case is ignored. "docs" matches by its branch
        // feature/Terminal-UI, "paths" by its repository termite; "openTerminal" is missing
        // because nothing is selected.
        QTest::newRow("Term, padded") << u"  Term  "_s << QStringList{u"docs"_s, u"paths"_s, u"terminal"_s};
        // The hint shown as subtitle is searched as well. Ten of the eleven fixed commands have
        // one with Ctrl; "web" is the one without. keys() relies on this count of ten.
        QTest::newRow("shortcut hints") << u"ctrl"_s
                                        << QStringList{u"new"_s, u"sheet"_s, u"repo"_s, u"terminal"_s, u"changes"_s,
                                                       u"pr"_s, u"run"_s, u"preview"_s, u"sidebar"_s, u"settings"_s};
        QTest::newRow("branch") << u"terminal-ui"_s << QStringList{u"docs"_s};
        // The query spans the separator, so a match is sought in the whole subtitle of repository
        // and branch, not in each part by itself.
        QTest::newRow("repository and branch") << u"web · quillmere/login"_s << QStringList{u"login"_s};
        // No-break, em and ideographic spaces are trimmed like plain ones, while the line break in
        // the next row stays part of the query and so matches nothing.
        QTest::newRow("unicode blanks") << u"\u00a0\u2003login\u3000"_s << QStringList{u"login"_s};
        QTest::newRow("line break is not trimmed") << u"login\n"_s << QStringList();
        QTest::newRow("web host") << CloudConfig::origin().host() << QStringList{u"web"_s};
        QTest::newRow("nothing") << u"zzz"_s << QStringList();
    }
    void filter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        const State s = writeState();
        AppStore store;
        CommandPalette palette(store, {}, {});
        palette.setQuery(query);
        QStringList names;
        // The UUIDs are not known to filter_data(), so each workspace entry is turned back into
        // its name before the comparison; commands keep their ids.
        for (const CommandPalette::Entry& entry : palette.entries()) {
            QString name = entry.id;
            for (const Workspace& w : {s.login, s.docs, s.paths}) {
                if (entry.id == s.id(w))
                    name = w.name;
            }
            names << name;
        }
        QCOMPARE(names, expected);
        // The view's model must have as many rows as entries() has elements, or the highlighted
        // row and the chosen entry could drift apart.
        QCOMPARE(palette.list()->model()->rowCount(), expected.size());
    }

    void entriesFollowTheSelection()
    {
        const State s = writeState();
        AppStore store;
        store.select(s.docs.id);
        CommandPalette palette(store, {}, {});
        const QList<CommandPalette::Entry>& entries = palette.entries();
        // Skips the three workspaces. What remains is 11 fixed and 4 selection entries, 18 in all
        // with the workspaces, so "archive" is at 16 and "finder" at 17, the last.
        QCOMPARE(ids(palette).mid(3), kFixed + kOnSelection);
        QCOMPARE(entries[1].subtitle, u"web · feature/Terminal-UI"_s);
        // The symbol follows the agent: docs was set to codex, login keeps the agent the fixture
        // gave it.
        QCOMPARE(entries[1].symbol, u"chevron.left.forwardslash.chevron.right"_s);
        QCOMPARE(entries[0].symbol, u"sparkle"_s);
        QCOMPARE(entries.last().title, u"Open docs in Files"_s);
        QCOMPARE(entries.last().subtitle, m_dir.path());
        QCOMPARE(entries[entries.size() - 2].title, u"Archive docs"_s);
        // Index 3 is "new", the first entry behind the workspaces; the following indexes count on
        // from there through kFixed.
        QCOMPARE(entries[3].subtitle, u"Ctrl+N"_s);
        QCOMPARE(entries[4].subtitle, u"Ctrl+Shift+N"_s);
        QCOMPARE(entries[6].subtitle, u"Ctrl+J"_s);
        QCOMPARE(entries[7].subtitle, u"Ctrl+Shift+D"_s);
        QCOMPARE(entries[8].subtitle, u"Ctrl+Shift+P"_s);
        QCOMPARE(entries[11].subtitle, u"Ctrl+B"_s);
        QCOMPARE(entries[12].subtitle, u"Ctrl+,"_s);

        // The list follows the store while open.
        store.select(std::nullopt);
        QCOMPARE(ids(palette).mid(3), kFixed);
        store.removeRepository(s.termite);
        // Removing termite takes its workspace "paths" along, which leaves login and docs before
        // the eleven commands: 13 entries.
        QCOMPARE(ids(palette).size(), 2 + kFixed.size());
    }

    // Typing filters the entries made when the palette opened or the store last changed: it
    // never looks the editors up on the PATH again (dozens of file system calls a key).
    void typingLooksNothingUp()
    {
        const State s = writeState();
        QTemporaryDir bin;
        // An executable named "code" in an otherwise empty folder. With that folder as the whole
        // PATH, the editor is found there and nowhere else.
        QFile program(bin.filePath(u"code"_s));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        LoginEnvironment::reset(Environment{{u"PATH"_s, bin.path()}});
        // A failing check returns from the test at once; the guard restores the environment on
        // that way out too, so later tests do not inherit this PATH.
        const auto cleanup = qScopeGuard([] { LoginEnvironment::reset(); });
        AppStore store;
        store.select(s.docs.id);
        CommandPalette palette(store, {}, {});
        const QString editor = u"editor Visual Studio Code"_s;
        QVERIFY(ids(palette).contains(editor));

        // From here a new lookup would find no editor. The entry still being listed after typing
        // shows that the filter works on the entries already made.
        LoginEnvironment::reset(Environment{{u"PATH"_s, u"/nowhere"_s}});
        QTest::keyClicks(palette.searchField(), u"visual"_s);
        QCOMPARE(ids(palette), QStringList{editor});

        // A change of what the palette lists looks again.
        store.select(s.paths.id);
        // The rebuilt entries are filtered by the query still in the field, "visual", and with the
        // editor gone nothing matches it.
        QCOMPARE(ids(palette), QStringList());
    }

    // Down and Up stop at the ends, typing goes back to the first entry, Return on an empty
    // list keeps the palette open, Escape closes it without running anything.
    void keys()
    {
        writeState();
        AppStore store;
        QStringList events;
        CommandTable::Hooks hooks;
        hooks.openSettings = [&] { events << u"settings"_s; };
        CommandPalette palette(store, hooks);
        // The bus outlives this test, so the palette is the connection's context: the lambda,
        // which refers to the local list, is disconnected when the palette goes.
        connect(&AppBus::shared(), &AppBus::addRepository, &palette, [&] { events << u"add"_s; });
        connect(&palette, &CommandPalette::closeRequested, this, [&] { events << u"closed"_s; });
        palette.show();
        QLineEdit* field = palette.searchField();
        QTRY_VERIFY(field->hasFocus());

        QTest::keyClick(field, Qt::Key_Up);
        QCOMPARE(palette.index(), 0);
        QTest::keyClicks(field, u"ctrl"_s);
        // Ten entries match, with indexes 0 to 9. Nine presses reach the last and the tenth must
        // change nothing.
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(palette.index(), 9);
        QTest::keyClick(field, Qt::Key_Up);
        QCOMPARE(palette.index(), 8);
        // Shortens the query to "ctr". Any edit of the text resets the highlight, not just added
        // characters.
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(palette.index(), 0);

        palette.setQuery(u"zzz"_s);
        QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(palette.index(), 0);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(events, QStringList());

        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(events, QStringList{u"closed"_s});

        // The palette closes before the chosen entry runs.
        palette.setQuery(u"settings"_s);
        QTest::keyClick(field, Qt::Key_Return);
        // The first "closed" is from Escape above, the second from Return, and it must come before
        // "settings". The test merely records closeRequested, so the same palette can be used
        // again below.
        QCOMPARE(events, (QStringList{u"closed"_s, u"closed"_s, u"settings"_s}));

        palette.setQuery(u"add rep"_s);
        const QListView* list = palette.list();
        // visualRect() gives viewport coordinates, so the click has to go to the viewport and not
        // to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        QCOMPARE(events.mid(3), (QStringList{u"closed"_s, u"add"_s}));
    }

    // The highlight stays in view of the list's 340 pixels.
    void highlightKeptInView()
    {
        const Repo repo = StoreFixture::repo(u"many"_s);
        QList<Workspace> workspaces;
        // Falling numbers keep the workspaces in the order w0 to w29. With the eleven commands
        // that makes 41 entries, far more than the list can show.
        for (int i = 0; i < 30; ++i)
            workspaces << StoreFixture::workspace(repo, u"w"_s + QString::number(i), 1000 - i);
        StoreFixture::writeState({repo}, workspaces);
        AppStore store;
        CommandPalette palette(store, {}, {});
        palette.show();
        QListView* list = palette.list();
        // As many whole rows as the greatest height holds: none is cut by the panel's edge.
        const int step = list->sizeHintForRow(0);
        // Together the three checks pin the row count. For example, with rows of 41 pixels and a
        // limit of 340, eight rows fit exactly (328 + 12 = 340), and a ninth would pass the limit.
        QVERIFY(list->height() + 12 <= CommandPalette::kMaxListHeight);
        QVERIFY(list->height() + 12 + step > CommandPalette::kMaxListHeight);
        QCOMPARE(list->height() % step, 0);
        for (int i = 0; i < 25; ++i)
            QTest::keyClick(palette.searchField(), Qt::Key_Down);
        QCOMPARE(palette.index(), 25);
        // The rectangle has to lie wholly inside the viewport; a row cut at the edge fails.
        QVERIFY(list->viewport()->rect().contains(list->visualRect(list->model()->index(25, 0))));
    }

    void commandsRun()
    {
        const State s = writeState();
        AppStore store;
        store.select(s.docs.id);
        RecordingLauncher launcher;
        QList<InspectorTab> tabs;
        connect(&AppBus::shared(), &AppBus::showInspectorTab, this, [&](InspectorTab tab) { tabs << tab; });
        // Opens a new palette for each command, walks down to the entry and chooses it, so the
        // path is the one a user takes with the keyboard. A failed check in here leaves the
        // lambda, not the test.
        auto run = [&](const QString& id) {
            CommandPalette palette(store, {}, {});
            const qsizetype at = ids(palette).indexOf(id);
            QVERIFY2(at >= 0, qPrintable(id));
            for (qsizetype i = 0; i < at; ++i)
                QTest::keyClick(palette.searchField(), Qt::Key_Down);
            palette.choose();
        };
        run(u"terminal"_s);
        run(u"changes"_s);
        run(u"preview"_s);
        run(u"finder"_s);
        run(u"web"_s);
        QCOMPARE(tabs, (QList<InspectorTab>{InspectorTab::terminal, InspectorTab::changes, InspectorTab::preview}));
        QCOMPARE(launcher.launches,
                 (QList<RecordingLauncher::Launch>{
                     {u"xdg-open"_s, {m_dir.path()}},
                     {u"xdg-open"_s, {CloudConfig::origin().toString(QUrl::FullyEncoded) + u"/"_s}}}));
        // Choosing a workspace's entry selects it. It comes last because it moves the selection
        // away from docs, whose folder the "finder" step expects.
        run(s.id(s.paths));
        QCOMPARE(store.selection(), std::optional(s.paths.id));
    }

    // New Workspace goes to the selected workspace's repository with its agent, else to the
    // first repository with Claude Code, whatever the "defaultAgent" setting says.
    void newWorkspaceTarget_data()
    {
        QTest::addColumn<QString>("selected"); // "", "docs" (codex, repository web), "orphan" (codex, repository gone)
        QTest::addColumn<bool>("anyRepo");
        QTest::addColumn<QString>("repo");     // empty: no target
        QTest::addColumn<AgentKind>("agent");
        QTest::newRow("nothing selected") << QString() << true << u"termite"_s << AgentKind::claude;
        QTest::newRow("selected") << u"docs"_s << true << u"web"_s << AgentKind::codex;
        // The agent still comes from the selected workspace when its repository is missing; just
        // the repository falls back to the first one. Claude is the agent when nothing is
        // selected.
        QTest::newRow("repository gone") << u"orphan"_s << true << u"termite"_s << AgentKind::codex;
        QTest::newRow("no repository") << QString() << false << QString() << AgentKind::claude;
    }
    void newWorkspaceTarget()
    {
        QFETCH(QString, selected);
        QFETCH(bool, anyRepo);
        QFETCH(QString, repo);
        QFETCH(AgentKind, agent);
        // Set to the agent that the "nothing selected" row does not expect, so a target that
        // followed the setting would fail there.
        UserDefaults::standard().setValue(u"defaultAgent"_s, u"codex"_s);
        State s;
        s.docs = StoreFixture::workspace(s.web, u"docs"_s, 1);
        s.docs.agent = AgentKind::codex;
        Workspace orphan = StoreFixture::workspace(StoreFixture::repo(u"gone"_s), u"orphan"_s, 2);
        orphan.agent = AgentKind::codex;
        // termite is written first, so falling back to the first repository gives a different
        // answer than web, the repository of docs. The repository "gone" is never written.
        StoreFixture::writeState(anyRepo ? QList<Repo>{s.termite, s.web} : QList<Repo>{}, {s.docs, orphan});
        AppStore store;
        if (selected == u"docs"_s)
            store.select(s.docs.id);
        else if (selected == u"orphan"_s)
            store.select(orphan.id);
        const std::optional<NewWorkspaceTarget> target = NewWorkspaceTarget::resolve(store);
        // Removed before the checks, since a failing one would return and leave the setting behind
        // for other tests.
        UserDefaults::standard().remove(u"defaultAgent"_s);
        // An empty name stands for no target; the agent column is not compared in that case.
        QCOMPARE(target ? target->repo.name : QString(), repo);
        if (target)
            QCOMPARE(target->agent, agent);
    }
};

QM_TEST(CommandPaletteTest)
#include "commandpalette.moc"
