/*
 * Runs one QuillmereApp through a single long test in which each step starts from the state the
 * step before it left. The folder picked at the start yields a workspace, and its id, name, path
 * and branch feed the agent turn, the palette search and the push. Input goes in as key presses,
 * actions and widget calls; results are read back from the store, from the window's current detail
 * and at last from git itself. Steps that finish later in the event loop are polled with QTRY
 * macros, while plain checks expect the effect at once.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "RepoFixture.h"
#include "ScriptedFolderPicker.h"
#include "TurnFixture.h"

#include "app/QuillmereApp.h"
#include "features/chat/Composer.h"
#include "features/window/MainWindow.h"
#include "features/window/PaletteOverlay.h"
#include "features/window/Sidebar.h"
#include "features/palette/CommandPalette.h"
#include "features/welcome/WelcomeView.h"
#include "features/workspace/CommitMessageEdit.h"
#include "features/workspace/CommitSheet.h"
#include "features/workspace/WorkspaceToolbar.h"
#include "features/workspace/WorkspaceView.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// A new user's first steps, through the window's own keys: add a repository, talk to the
// agent, look at the terminal, jump back by the palette, commit and push.
class MainRoadTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { GitFixture::configureHome(); }

    void mainRoad()
    {
        const RepoFixture::Setup setup = RepoFixture::make({}, false);
        TurnFixture::presetLoginEnvironment();
        QTemporaryDir agentDir;
        const TurnFixture::Agent agent(agentDir.path());
        // The replayed turn has to contain a tool call, because the transcript check further down
        // looks for one.
        agent.steps({u"replay "_s + TurnFixture::fixture(u"agents/claude/turn-tools.stdout"_s)});

        QuillmereApp app;
        AppStore& store = app.store();
        MainWindow& window = app.window();
        window.resize(MainWindow::kDefaultSize);
        window.show();
        window.activateWindow();
        // Qt matches shortcuts only in the active window, so the key presses below would go
        // nowhere before this wait ends.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(qobject_cast<WelcomeView*>(window.detail()));

        // Ctrl+O: the picker answers with the repository; its section, a row and the view.
        ScriptedFolderPicker picker;
        // The answer is set before the key press, since the shortcut is what opens the picker.
        picker.answers = {setup.repoPath};
        QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(store.selection().has_value(), EventWait::defaultTimeoutMs);
        // A copy, so that its id, name, path and branch stay usable after the selection is cleared
        // for the palette step.
        const Workspace workspace = *store.workspace(store.selection());
        QCOMPARE(store.repos().size(), 1);
        QTRY_VERIFY(window.sidebar()->row(workspace.id));
        QTRY_VERIFY(qobject_cast<WorkspaceView*>(window.detail()));
        // The macro above only tests the cast, so it is repeated to get the pointer.
        auto* view = qobject_cast<WorkspaceView*>(window.detail());
        QCOMPARE(view->workspaceId(), workspace.id);

        // A message from the composer: the agent's tool turn lands in the transcript.
        auto* composer = view->findChild<Composer*>();
        QVERIFY(composer);
        composer->setDraft(u"Look around"_s);
        composer->send();
        // Both halves are needed: a call is counted while the turn still runs, and before the turn
        // starts nothing is running either.
        QTRY_VERIFY_WITH_TIMEOUT(agent.calls() == 1 && !store.isRunning(workspace.id), EventWait::defaultTimeoutMs);
        bool tool = false;
        for (const ChatItem& item : store.transcript(workspace.id))
            tool = tool || item.kind == ChatItem::Kind::tool;
        QVERIFY(tool);

        // Ctrl+J shows the terminal tab; again hides the inspector.
        window.activateWindow();
        QTest::keyClick(&window, Qt::Key_J, Qt::ControlModifier);
        // Checked without waiting, so the shortcut has to take effect within the key press. The
        // second press hides the inspector because the first left it open on the terminal.
        QVERIFY(view->showChanges());
        QCOMPARE(view->inspectorTab(), InspectorTab::terminal);
        QTest::keyClick(&window, Qt::Key_J, Qt::ControlModifier);
        QVERIFY(!view->showChanges());

        // Away and back by the palette: Ctrl+K, the name, Return.
        store.select(std::nullopt);
        // The window has now swapped its detail, so the old view pointer is left alone until it is
        // fetched again after the palette step.
        QTRY_VERIFY(qobject_cast<WelcomeView*>(window.detail()));
        QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(window.paletteOverlay());
        QTest::keyClicks(window.paletteOverlay()->palette()->searchField(), workspace.name);
        // Return takes the palette's current match, so the typed name has to bring this workspace
        // to that place.
        QTest::keyClick(window.paletteOverlay()->palette()->searchField(), Qt::Key_Return);
        QCOMPARE(store.selection(), workspace.id);
        QTRY_VERIFY(qobject_cast<WorkspaceView*>(window.detail()));
        view = qobject_cast<WorkspaceView*>(window.detail());

        // Commit & Push reaches the bare origin.
        GitFixture::write(workspace.path + u"/notes.txt"_s, "written by the agent\n");
        view->workspaceToolbar()->commitAction()->trigger();
        QTRY_VERIFY(view->commitSheet());
        CommitSheet* sheet = view->commitSheet();
        sheet->messageEdit()->setPlainText(u"Add notes"_s);
        sheet->pushSwitch()->setChecked(true);
        // Clicking a disabled button does nothing, so the test waits until the sheet accepts the
        // message.
        QTRY_VERIFY(sheet->actionButton()->isEnabled());
        sheet->actionButton()->click();
        const QString origin = setup.path(u"origin.git"_s);
        // The commit and push run on after the click. rev-parse --verify exits non-zero until the
        // branch exists in the origin, so status 0 marks the push's arrival.
        QTRY_VERIFY_WITH_TIMEOUT(GitFixture::run(origin, {u"rev-parse"_s, u"--verify"_s, u"refs/heads/"_s + workspace.branch})
                                         .status == 0,
                                 EventWait::defaultTimeoutMs);
        QCOMPARE(GitFixture::must(origin, {u"log"_s, u"-1"_s, u"--format=%s"_s, u"refs/heads/"_s + workspace.branch}),
                 u"Add notes"_s);
    }
};

QM_TEST(MainRoadTest)
#include "mainroad.moc"
