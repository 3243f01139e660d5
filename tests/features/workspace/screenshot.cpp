/*
 * Saves three pictures of a WorkspaceView per appearance: at work, with the busy banner, and its
 * commit sheet. The state is put straight into the store and the view, so no agent, commit or pull
 * request has to run. Each state is taken back before the next picture.
 */
#include "TestRegistry.h"

#include "Screenshots.h"
#include "WorkspaceFixture.h"

#include "features/workspace/CommitSheet.h"
#include "features/workspace/CommitMessageEdit.h"
#include "features/workspace/WorkspaceToolbar.h"
#include "features/workspace/WorkspaceView.h"
#include "shared/theme/AppearanceMode.h"

#include <QMainWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Grabbing waits until the window is exposed and has had 200 ms to settle. A failed check leaves
// this helper only, not the calling test.
void save(QWidget* widget, const QString& name, bool dark)
{
    QVERIFY(QTest::qWaitForWindowExposed(widget));
    QTest::qWait(200);
    QVERIFY(widget->grab().save(screenshotFolder() + u'/' + name + (dark ? u"-dark.png"_s : u"-light.png"_s)));
}

} // namespace

// The view in a window with its tool bar: tabs, a running chat, line counts, the busy
// banner, and the commit sheet over it.
class WorkspaceScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { GitFixture::configureHome(); }

    void view_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void view()
    {
        QFETCH(bool, dark);
        AppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light).apply();
        const ChatTab second = WorkspaceFixture::chat(u"Chat 2"_s, AgentKind::codex);
        WorkspaceFixture::Setup s = WorkspaceFixture::make({second});
        GitFixture::write(s.workspace.path + u"/new.txt"_s, "one\ntwo\n");
        AppStore store;
        store.setDiffStat(s.workspace.id, {12, 3});
        // Marks the second chat as running in the store alone; the last line of the test takes it
        // back.
        store.setRunning(second.id, true);

        QMainWindow window;
        window.resize(1200, 640);
        // The window takes ownership of the view as its central widget. The tool bar is handed
        // over separately, since the view does not place it in a window itself.
        auto* view = new WorkspaceView(store, s.workspace.id);
        window.setCentralWidget(view);
        window.addToolBar(view->toolBar());
        window.show();
        save(&window, u"workspace"_s, dark);

        view->setBusy(u"Opening pull request…"_s);
        save(&window, u"workspace-busy"_s, dark);
        view->setBusy(std::nullopt);

        view->showCommitSheet();
        QPointer<CommitSheet> sheet = view->commitSheet();
        sheet->messageEdit()->setPlainText(u"Fix the thing\n\nBecause it was broken."_s);
        save(sheet, u"commit-sheet"_s, dark);
        sheet->reject();
        // The pointer clears itself when the sheet is deleted, so this waits for rejecting to
        // destroy the sheet, not just hide it.
        QTRY_VERIFY(!sheet);
        store.setRunning(second.id, false);
    }
};

QM_TEST(WorkspaceScreenshotTest)
#include "screenshot.moc"
