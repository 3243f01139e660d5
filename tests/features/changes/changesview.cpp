/*
 * Tests ChangesView on real git repositories, and on replies held back by hand where the order of
 * answers matters. In the git tests a change to the work tree is followed by bumpChanges and a
 * wait for the view's reloaded signal, after which the list, the selection and the diff can be
 * read. With heldLoader every request becomes a Reply in a shared list, which the test fills in
 * and answers when it chooses. The length of that list therefore tells how many reads were
 * started, and its order which came first.
 */
#include "TestRegistry.h"

#include "ChangesFixture.h"
#include "EventWait.h"
#include "RecordingLauncher.h"

#include "core/appstore/ChangeTotals.h"
#include "features/changes/DiffTextView.h"
#include "features/changes/DiffToolbar.h"
#include "features/changes/FileListModel.h"
#include "features/inspector/InspectorTabButton.h"
#include "features/inspector/InspectorView.h"
#include "shared/components/AfterFirstPaint.h"

#include <QCheckBox>
#include <QCoroSignal>
#include <QListView>
#include <QMenu>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace ChangesFixture;

namespace {

// A reply that the test gives when it chooses.
class Reply : public QObject {
    Q_OBJECT
public:
    // Names the request, as "changes" and the folder or "diff" and the file's path. Of the two
    // results below, a list request reads only files and a diff request only text.
    QString what;
    QList<FileChange> files;
    QString text;
    void answer() { emit answered(); }
signals:
    void answered();
};

using Replies = std::shared_ptr<QList<Reply*>>;

// The arguments are taken by value because the coroutine outlives the call that started it. It
// runs up to its first wait at once, so the Reply is in the list as soon as the loader has been
// called.
QCoro::Task<QList<FileChange>> heldChanges(Replies replies, QString dir)
{
    // Has no parent: the test that holds the list deletes it at the end.
    auto* reply = new Reply;
    reply->what = u"changes "_s + dir;
    replies->append(reply);
    co_await qCoro(reply, &Reply::answered);
    // Read only after the signal, so a test must set the files before it calls answer.
    co_return reply->files;
}

QCoro::Task<QString> heldDiff(Replies replies, FileChange file)
{
    auto* reply = new Reply;
    reply->what = u"diff "_s + file.path;
    replies->append(reply);
    co_await qCoro(reply, &Reply::answered);
    co_return reply->text;
}

// A loader whose every answer waits for the test.
ChangesLoader heldLoader(const Replies& replies)
{
    // Only the folder of a list request and the file of a diff request are kept, as they are all
    // that the tests compare.
    return {[replies](QString dir, QString) { return heldChanges(replies, std::move(dir)); },
            [replies](QString, QString, FileChange file) { return heldDiff(replies, std::move(file)); }};
}

FileChange change(const QString& path, qint64 additions, qint64 deletions)
{
    return {path, FileChange::Status::modified, additions, deletions};
}

} // namespace

class ChangesViewTest : public QObject {
    Q_OBJECT

private slots:
    void listsEveryKindOfChange()
    {
        Setup s = makeEveryKind();
        ChangesView view(*s.store, s.workspace.id, {});
        // Loading starts with the view. Until it ends, an empty list must not pass for "no
        // changes".
        QVERIFY(view.isLoading());
        QVERIFY(!view.showsEmptyState());
        QVERIFY(reloaded(view));

        // The order is by path with capitals first, so README.md leads. src/committed.txt is
        // listed although it is committed, because the comparison is with main and not with the
        // last commit. The renamed file kept its content and counts nothing.
        const QList<FileChange> expected{
            {u"README.md"_s, FileChange::Status::modified, 1, 0},
            {u"lib/b.txt"_s, FileChange::Status::renamed, 0, 0},
            {u"notes/new.md"_s, FileChange::Status::untracked, 3, 0},
            {u"old.txt"_s, FileChange::Status::deleted, 0, 2},
            {u"src/committed.txt"_s, FileChange::Status::added, 2, 0},
        };
        QCOMPARE(view.files(), expected);
        QVERIFY(!view.isLoading());
        QCOMPARE(view.selected(), u"README.md"_s);
        // selected changes at once, while shownPath names the file whose diff is on screen. They
        // agree here because the reload ends after the first file's diff has been read.
        QCOMPARE(view.shownPath(), u"README.md"_s);
        QVERIFY(view.diff().contains(u"\n+world\n"_s));
        QCOMPARE(view.fileList()->height(), ChangesView::listHeight(5));
        QCOMPARE(view.fileList()->currentIndex().row(), 0);
        // The view is not on screen yet, so isVisible would be false for any child; isHidden tells
        // whether the box itself was hidden.
        QVERIFY(!view.toolbar()->viewedBox()->isHidden());

        // The arrow keys move the selection, and the diff follows.
        view.resize(500, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.fileList()->setFocus();
        // Each wait is for the next emission, so one spy serves both key presses.
        QSignalSpy shown(&view, &ChangesView::diffShown);
        QTest::keyClick(view.fileList(), Qt::Key_Down);
        QCOMPARE(view.selected(), u"lib/b.txt"_s);
        QVERIFY(shown.wait(EventWait::defaultTimeoutMs));
        QCOMPARE(view.shownPath(), u"lib/b.txt"_s);
        QTest::keyClick(view.fileList(), Qt::Key_Down);
        QVERIFY(shown.wait(EventWait::defaultTimeoutMs));
        QCOMPARE(view.shownPath(), u"notes/new.md"_s);
        QCOMPARE(view.diffView()->rows().size(), 4); // hunk and three lines; nothing after the final line feed

        // The tab badge shows the store's totals, counted beside the view.
        InspectorView inspector(*s.store, s.workspace.id);
        // The badge does not take its numbers from the view's list, so the totals are asked for
        // separately and waited for.
        s.store->changeTotals().refresh(s.workspace.id);
        QTRY_VERIFY_WITH_TIMEOUT(inspector.tabButton(InspectorTab::changes)->counts(), EventWait::defaultTimeoutMs);
        const auto counts = inspector.tabButton(InspectorTab::changes)->counts();
        // 1 from README.md, 3 from notes/new.md and 2 from src/committed.txt. The two deletions
        // are the lines of old.txt.
        QCOMPARE(counts->additions, 6);
        QCOMPARE(counts->deletions, 2);
    }

    void listHeightFollowsTheNumberOfFiles_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("height");
        // The heights follow 12 + 31 per file up to eight files: one gives 43 and eight give 260.
        // Twenty would give 632 but stay at 260, and the list scrolls.
        QTest::newRow("none") << 0 << 12;
        QTest::newRow("one") << 1 << 43;
        QTest::newRow("eight") << 8 << 260;
        QTest::newRow("twenty") << 20 << 260;
    }

    void listHeightFollowsTheNumberOfFiles()
    {
        QFETCH(int, files);
        QFETCH(int, height);
        // Without any commit on "work" there is no difference from main, so the files written next
        // are the only changes.
        Setup s = make();
        for (int i = 0; i < files; ++i)
            s.write(u"f%1.txt"_s.arg(i, 2, 10, QChar(u'0')), "x\n");
        ChangesView view(*s.store, s.workspace.id, {});
        QVERIFY(reloaded(view));
        QCOMPARE(view.files().size(), files);
        QCOMPARE(view.fileList()->height(), height);
        QCOMPARE(view.showsEmptyState(), files == 0);
    }

    void selectionFollowsThePathAcrossReloads()
    {
        Setup s = makeEveryKind();
        ChangesView view(*s.store, s.workspace.id, {});
        QVERIFY(reloaded(view));
        view.select(u"notes/new.md"_s);
        QSignalSpy shown(&view, &ChangesView::diffShown);
        QVERIFY(shown.wait(EventWait::defaultTimeoutMs));

        // Still changed: it stays selected and its diff is read again.
        s.write(u"a.txt"_s, "new\n");
        s.write(u"notes/new.md"_s, "n1\nn2\nn3\nn4\n");
        s.store->bumpChanges(s.workspace.id);
        QVERIFY(reloaded(view));
        QCOMPARE(paths(view.files()).first(), u"README.md"_s);
        QCOMPARE(view.selected(), u"notes/new.md"_s);
        // a.txt sorts between README.md and notes/new.md and moves the selected file from row 2 to
        // row 3. A selection kept by row number would now be on lib/b.txt.
        QCOMPARE(view.fileList()->currentIndex().data().toString(), u"notes/new.md"_s);
        QVERIFY(view.diff().contains(u"+n4"_s));

        // Gone: the first file of the list.
        s.remove(u"notes/new.md"_s);
        s.store->bumpChanges(s.workspace.id);
        QVERIFY(reloaded(view));
        // The path is no longer in the list, so the selection falls back to the first row, and the
        // diff on screen goes with it.
        QCOMPARE(view.selected(), u"README.md"_s);
        QCOMPARE(view.shownPath(), u"README.md"_s);

        // Nothing left: no selection, no diff, and the empty state once loading ended.
        s.git({u"reset"_s, u"-q"_s, u"--hard"_s, u"main"_s});
        // The reset takes the branch back to main and restores the tracked files, but it leaves
        // untracked ones such as a.txt, which this removes together with untracked folders.
        s.git({u"clean"_s, u"-qfd"_s});
        s.store->bumpChanges(s.workspace.id);
        QVERIFY(reloaded(view));
        QVERIFY(view.files().isEmpty());
        QCOMPARE(view.selected(), std::nullopt);
        QCOMPARE(view.diff(), QString());
        QVERIFY(view.diffView()->rows().isEmpty());
        QVERIFY(view.showsEmptyState());
        QVERIFY(view.toolbar()->viewedBox()->isHidden());
    }

    void viewedMarksLastWhileTheCountsStay()
    {
        Setup s = makeEveryKind();
        ChangesView view(*s.store, s.workspace.id, {});
        QVERIFY(reloaded(view));
        view.resize(500, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCheckBox* box = view.toolbar()->viewedBox();
        QVERIFY(!box->isChecked());
        box->click();
        // Counted as 1 added and 0 deleted at this point, which is what the mark is tied to.
        const FileChange readme = view.files().first();
        QVERIFY(s.store->isViewed(s.workspace.id, readme));
        QVERIFY(qobject_cast<FileListModel*>(view.fileList()->model())->isViewed(0));

        // Now 2 lines are added, so the mark no longer applies.
        s.write(u"README.md"_s, "hello\nworld\nagain\n");
        s.store->bumpChanges(s.workspace.id);
        QVERIFY(reloaded(view));
        QVERIFY(!qobject_cast<FileListModel*>(view.fileList()->model())->isViewed(0));
        QVERIFY(!box->isChecked());

        // Back to 1 added and 0 deleted. The text is not the one that was marked, but the counts
        // are the same, so the mark shows again.
        s.write(u"README.md"_s, "hello\nthere\n");
        s.store->bumpChanges(s.workspace.id);
        QVERIFY(reloaded(view));
        QVERIFY(box->isChecked());

        // The menu of a row: Preview, Open (the default application), Reveal in Files.
        QMenu menu;
        ChangesView::fillFileMenu(menu);
        QStringList titles;
        for (QAction* a : menu.actions())
            titles << a->text();
        QCOMPARE(titles, (QStringList{u"Preview"_s, u"Open"_s, u"Reveal in Files"_s}));
        // Has to exist before perform, so that the launch is recorded instead of opening a real
        // program.
        RecordingLauncher launcher;
        view.perform(ChangesView::FileAction::open, u"README.md"_s);
        QCOMPARE(launcher.launches,
                 (QList<RecordingLauncher::Launch>{{u"xdg-open"_s, {s.path(u"README.md"_s)}}}));
    }

    void splitIsOneSettingForEveryView()
    {
        Setup s = makeEveryKind();
        ChangesView view(*s.store, s.workspace.id, {});
        // Built before the click, so the new setting has to reach a view that is already open, not
        // just one made later.
        ChangesView other(*s.store, s.workspace.id, {});
        QVERIFY(reloaded(view));
        // Holds whatever an earlier test chose, because make removes the stored setting.
        QVERIFY(!view.isSplit());
        view.toolbar()->splitButton()->click();
        QVERIFY(view.isSplit());
        QVERIFY(view.diffView()->isSplit());
        QVERIFY(UserDefaults::standard().boolValue(ChangesView::splitDiffKey()));
        QVERIFY(other.isSplit());
        QVERIFY(other.toolbar()->splitButton()->isChecked());
        view.toolbar()->unifiedButton()->click();
        QVERIFY(!other.diffView()->isSplit());
    }

    // In a window whose first frame is awaited, as at start-up, nothing is read before
    // that frame: the spinner shows meanwhile.
    void theFirstReadFollowsTheWindowsFirstFrame()
    {
        Setup s = make();
        const Replies replies = std::make_shared<QList<Reply*>>();
        QWidget window;
        window.resize(500, 600);
        // The callback does nothing; registering it is what makes this a window whose first frame
        // is awaited. It comes before the view is built, so the view finds it that way from the
        // start.
        AfterFirstPaint::run(&window, [] {});
        auto* view = new ChangesView(*s.store, s.workspace.id, {}, heldLoader(replies), &window);
        view->resize(window.size());
        // There is no signal for something that does not happen, so the event loop gets a short
        // while in which a read made too early would show.
        QTest::qWait(50);
        QVERIFY(replies->isEmpty());
        QVERIFY(view->isLoading());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(replies->size(), 1);
        QCOMPARE(replies->at(0)->what, u"changes "_s + s.workspace.path);
        // The request was never answered; the test only needed to see it arrive.
        qDeleteAll(*replies);
    }

    // Bumps during a reload make one more reload, not one each; a diff answered late
    // never replaces the newer one.
    void outOfOrderRepliesEndInTheNewestState()
    {
        Setup s = make();
        const Replies replies = std::make_shared<QList<Reply*>>();
        ChangesView view(*s.store, s.workspace.id, {}, heldLoader(replies));
        // The first reload is now waiting for its list, so the two bumps below fall in the middle
        // of it.
        QTRY_COMPARE(replies->size(), 1);
        s.store->bumpChanges(s.workspace.id);
        s.store->bumpChanges(s.workspace.id);
        QCOMPARE(replies->size(), 1);

        // The first list is stale on arrival: no diff is read for it.
        replies->at(0)->files = {change(u"a.txt"_s, 1, 0)};
        replies->at(0)->answer();
        // Two bumps, but one new request, and it is for the list: the files of the stale answer
        // led to no diff.
        QTRY_COMPARE(replies->size(), 2);
        QCOMPARE(replies->at(1)->what, u"changes "_s + s.workspace.path);
        replies->at(1)->files = {change(u"a.txt"_s, 1, 0), change(u"b.txt"_s, 4, 2)};
        // Made before the second list is answered, so that the end of this reload cannot be
        // missed.
        QSignalSpy done(&view, &ChangesView::reloaded);
        replies->at(1)->answer();
        QTRY_COMPARE(replies->size(), 3);
        QCOMPARE(replies->at(2)->what, u"diff a.txt"_s);

        // Meanwhile the user picks b.txt; its diff comes first, a.txt's after it.
        view.select(u"b.txt"_s);
        // Checked without a wait: select asks for the diff at once, while the request for a.txt at
        // index 2 is still open.
        QCOMPARE(replies->size(), 4);
        QCOMPARE(replies->at(3)->what, u"diff b.txt"_s);
        replies->at(3)->text = u"@@ -1 +1 @@\n+b\n"_s;
        replies->at(3)->answer();
        QTRY_COMPARE(view.shownPath(), u"b.txt"_s);
        replies->at(2)->text = u"@@ -1 +1 @@\n+a\n"_s;
        replies->at(2)->answer();
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(view.shownPath(), u"b.txt"_s);
        QCOMPARE(view.diff(), u"@@ -1 +1 @@\n+b\n"_s);
        QCOMPARE(paths(view.files()), (QStringList{u"a.txt"_s, u"b.txt"_s}));
        // The late answer was dropped without starting another read.
        QCOMPARE(replies->size(), 4);
        qDeleteAll(*replies);
    }
};

QM_TEST(ChangesViewTest)
#include "changesview.moc"
