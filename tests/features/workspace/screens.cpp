/*
 * Takes one MainWindow through its screens and saves a picture at each stop. Four data rows cross
 * two sizes with two appearances, and each row starts from a new repository, store and window.
 * screens() first sets m_size and m_appearance, which save() builds into the file names, then
 * opens, saves and closes one screen after another so that none covers the next. Pictures are not
 * compared with anything: a row fails when a screen does not turn up or a file cannot be written.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "Screenshots.h"
#include "WorkspaceFixture.h"

#include "features/inspector/InspectorView.h"
#include "features/sheets/CloneSheet.h"
#include "features/sheets/NewWorkspaceSheet.h"
#include "features/sheets/RepoSettingsSheet.h"
#include "features/settings/SettingsWindow.h"
#include "features/window/ErrorAlert.h"
#include "features/window/MainWindow.h"
#include "features/window/PaletteOverlay.h"
#include "features/workspace/CommitSheet.h"
#include "features/workspace/WorkspaceToolbar.h"
#include "features/workspace/WorkspaceView.h"
#include "shared/components/AlertBox.h"
#include "shared/theme/AppearanceMode.h"

#include <QPointer>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The wait keeps the event loop turning so that layouts, fades and late updates can finish; the
// extra pass handles events still queued when it ends.
void settle()
{
    QTest::qWait(200);
    QCoreApplication::processEvents();
}

} // namespace

// Every screen a person meets, at the window's minimum size and at 1440 x 900, dark and
// light, into one folder (see the README): welcome, a workspace with a conversation on
// each inspector tab, the palette, an alert, the window's sheets and the settings panes.
class ScreensTest : public QObject {
    Q_OBJECT

    QString m_size;
    // Set together with m_size at the start of each row, before the first save(). A stale value
    // would overwrite another row's pictures.
    QString m_appearance;

    // The palette in the first row becomes screen-palette-minimum-dark.png. A failing QVERIFY2
    // returns from this helper only, so the failure is recorded while screens() carries on.
    void save(QWidget* widget, const QString& screen)
    {
        settle();
        const QString path = screenshotFolder() + u"/screen-"_s + screen + u'-' + m_size + u'-' + m_appearance
                             + u".png"_s;
        QVERIFY2(widget->grab().save(path), qPrintable(path));
    }

private slots:
    void initTestCase() { GitFixture::configureHome(); }
    // Runs after each row, failed ones included, so a light row does not pass its appearance on to
    // whatever runs next.
    void cleanup() { AppearanceMode(AppearanceMode::dark).apply(); }

    void screens_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {true, false}) {
            const QString appearance = dark ? u"dark"_s : u"light"_s;
            // A size of 1 x 1 is below what the window accepts, so resize() stops at the window's
            // own minimum.
            QTest::newRow(qPrintable(u"minimum "_s + appearance)) << QSize(1, 1) << dark;
            QTest::newRow(qPrintable(u"1440x900 "_s + appearance)) << QSize(1440, 900) << dark;
        }
    }
    void screens()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        // Width 1 is under the minimum and gives "minimum"; 1440 gives the other name.
        m_size = size.width() < MainWindow::kMinimumSize.width() ? u"minimum"_s : u"1440x900"_s;
        m_appearance = dark ? u"dark"_s : u"light"_s;
        AppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light).apply();

        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        GitFixture::write(s.workspace.path + u"/README.md"_s, "# Widgets\n\nNow with a login page.\n");
        GitFixture::write(s.workspace.path + u"/src/login.ts"_s, "export function next(url: string) {\n  return url;\n}\n");
        AppStore store;
        store.setDiffStat(s.workspace.id, {10, 3});
        // No kind is set here, so the question keeps ChatItem's default, while the next two items
        // name theirs.
        ChatItem ask;
        ask.text = u"Keep the page the user came from across the login redirect."_s;
        ChatItem tool;
        tool.kind = ChatItem::Kind::tool;
        tool.text = u"Edit"_s;
        tool.detail = u"src/login.ts"_s;
        tool.output = u"Updated src/login.ts"_s;
        ChatItem answer;
        answer.kind = ChatItem::Kind::assistant;
        answer.text = u"Done. The redirect now carries `next`, and the handler returns there:\n\n"
                      u"- `login.ts` reads `next` and checks it is a path of this site\n"
                      u"- the README says how to try it"_s;
        store.setTranscript(s.workspace.id, QList<ChatItem>{ask, tool, answer});

        MainWindow window(store);
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // No workspace is selected yet, which is what brings up the welcome screen.
        save(&window, u"welcome"_s);

        store.select(s.workspace.id);
        // The detail widget may be swapped a little after the selection, so the test polls for the
        // new type before it casts and uses the pointer.
        QTRY_VERIFY(qobject_cast<WorkspaceView*>(window.detail()));
        auto* view = qobject_cast<WorkspaceView*>(window.detail());
        save(&window, u"workspace"_s);
        // Whether the inspector is already showing can depend on the window's size, so the action
        // is triggered only when it is not on screen.
        if (!view->inspectorOnScreen()) {
            view->workspaceToolbar()->inspectorAction()->trigger();
            QTRY_VERIFY(view->inspectorOnScreen());
        }
        for (InspectorTab tab : allCases<InspectorTab>()) {
            view->inspector()->setTab(tab);
            save(&window, u"inspector-"_s + rawValue(tab).toLower());
        }
        // Puts the same tab behind the palette in every row, whatever the loop ended on.
        view->inspector()->setTab(InspectorTab::changes);

        window.togglePalette();
        save(&window, u"palette"_s);
        // The second toggle closes the palette again, before the alert is raised.
        window.togglePalette();

        store.setLastError(u"fatal: could not read Username for 'https://github.com': terminal prompts disabled"_s);
        // The box can be null until the alert is raised, hence the pointer check before
        // isVisible().
        QTRY_VERIFY(window.errorAlert()->box() && window.errorAlert()->box()->isVisible());
        save(window.errorAlert()->box(), u"alert"_s);
        store.setLastError(std::nullopt);
        // A deleted box and a hidden one both count as closed.
        QTRY_VERIFY(!window.errorAlert()->box() || !window.errorAlert()->box()->isVisible());

        window.showCloneSheet();
        // QPointer turns null if the sheet is deleted on closing, where a plain pointer would
        // dangle.
        QPointer<CloneSheet> clone = window.findChild<CloneSheet*>();
        QVERIFY(clone);
        save(clone, u"sheet-clone"_s);
        clone->close();

        window.showNewWorkspaceSheet(s.repo.repo.id);
        QPointer<NewWorkspaceSheet> created = window.findChild<NewWorkspaceSheet*>();
        QVERIFY(created);
        // The branches arrive after the sheet has opened; without this wait the picture could show
        // an unfinished list.
        QTRY_VERIFY_WITH_TIMEOUT(created->branchesLoaded(), EventWait::defaultTimeoutMs);
        save(created, u"sheet-new-workspace"_s);
        created->close();

        window.showRepoSettingsSheet(s.repo.repo.id);
        QPointer<RepoSettingsSheet> settings = window.findChild<RepoSettingsSheet*>();
        QVERIFY(settings);
        save(settings, u"sheet-repository-settings"_s);
        settings->close();

        view->showCommitSheet();
        QPointer<CommitSheet> commit = view->commitSheet();
        QVERIFY(commit);
        save(commit, u"sheet-commit"_s);
        commit->reject();

        // The settings window keeps its own size; once per appearance is enough.
        if (m_size == u"1440x900"_s) {
            SettingsWindow* panes = SettingsWindow::present(store);
            QVERIFY(QTest::qWaitForWindowExposed(panes));
            for (int i = 0; i < panes->tabs()->count(); ++i) {
                panes->tabs()->setCurrentIndex(i);
                // Tab texts can carry an & that marks the shortcut letter. It is dropped to keep
                // file names plain: "&Name" would give settings-name.
                save(panes, u"settings-"_s + panes->tabs()->tabText(i).remove(u'&').toLower());
            }
            panes->close();
        }
    }
};

QM_TEST(ScreensTest)
#include "screens.moc"
