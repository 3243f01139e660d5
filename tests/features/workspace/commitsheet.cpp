/*
 * Works the commit sheet through its own widgets and then checks three places: the sheet, the
 * store and the repositories on disk. Most cases open the sheet from a workspace view, set a
 * message, start the commit and wait until the sheet is gone or has stopped working. The spy on
 * changesVersionChanged is created before the commit starts, because its count separates a
 * finished run from a failed one. Each case builds its own fixture and store, so a broken index or
 * a moved origin does not reach the next case.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "WorkspaceFixture.h"

#include "features/workspace/CommitMessageEdit.h"
#include "features/workspace/CommitSheet.h"
#include "features/workspace/WorkspaceToolbar.h"
#include "features/workspace/WorkspaceView.h"
#include "shared/theme/AppearanceMode.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Returns a QPointer because the sheet is deleted once it closes: the pointer then turns null, and
// the cases wait for that with `!sheet`. A raw pointer would dangle there.
QPointer<CommitSheet> openSheet(WorkspaceView& view)
{
    view.workspaceToolbar()->commitAction()->trigger();
    // Read with no event loop turn after the trigger, so the action has to create the sheet before
    // it returns.
    return view.commitSheet();
}

} // namespace

// The commit sheet against real git with a bare origin.
class CommitSheetTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first case, so the git home is in place before a fixture
    // is made.
    void initTestCase()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        GitFixture::configureHome();
    }

    // The message goes to git as typed; Shift+Return breaks the line and Return commits.
    void commitsAsTyped()
    {
        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        // An untracked file gives the commit something to record.
        GitFixture::write(s.workspace.path + u"/new.txt"_s, "new\n");
        AppStore store;
        WorkspaceView view(store, s.workspace.id);
        QSignalSpy bumps(&store, &AppStore::changesVersionChanged);
        QPointer<CommitSheet> sheet = openSheet(view);
        QVERIFY(sheet);
        // The doubled ampersand is Qt's escape for a literal one; a single one would mark a
        // keyboard shortcut in the label.
        QCOMPARE(sheet->actionButton()->text(), u"Commit && Push"_s);
        QVERIFY(!sheet->actionButton()->isEnabled());
        // The two leading spaces show up any trimming between the editor and git.
        QTest::keyClicks(sheet->messageEdit(), u"  Fix the thing"_s);
        QTest::keyClick(sheet->messageEdit(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(sheet->messageEdit(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(sheet->messageEdit(), u"Why: because"_s);
        // Two Shift+Returns give "\n\n", the blank line git expects between subject and body.
        QCOMPARE(sheet->message(), u"  Fix the thing\n\nWhy: because"_s);
        QTest::keyClick(sheet->messageEdit(), Qt::Key_Return);
        // Checked with no wait: the key press itself must mark the sheet as working and disable
        // the button, so a second press cannot start another commit.
        QVERIFY(sheet->isWorking());
        QVERIFY(!sheet->actionButton()->isEnabled());
        // Success is seen by the sheet's end. The QTRY macro keeps events running meanwhile, so
        // the result of the git work can arrive.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        QCOMPARE(RepoFixture::lastError(store), QString());
        // The newest commit comes first, and each entry carries the whole message, body included.
        QCOMPARE(WorkspaceFixture::subjects(s.workspace.path, s.workspace.branch).first(),
                 u"  Fix the thing\n\nWhy: because"_s);
        // An empty status means new.txt went into the commit although the test never staged it.
        QCOMPARE(WorkspaceFixture::status(s.workspace.path), QString());
        // The same hash on both sides proves that the push arrived, not just that a branch exists.
        QCOMPARE(GitFixture::must(s.origin(), {u"rev-parse"_s, u"quillmere/feature"_s}),
                 GitFixture::must(s.workspace.path, {u"rev-parse"_s, u"HEAD"_s}));
        // Commit and push together count as one bump.
        QCOMPARE(bumps.size(), 1);
        QVERIFY(!view.commitSheet());
    }

    void blankMessages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("spaces and tabs") << u"  \t  "_s << false;
        // Only spaces and tabs count as blank: "  \t  " keeps the button disabled, while "\n\n"
        // enables it.
        QTest::newRow("line breaks only") << u"\n\n"_s << true;
        QTest::newRow("a word among spaces") << u" \tx\t "_s << true;
    }
    void blankMessages()
    {
        QFETCH(QString, message);
        QFETCH(bool, enabled);
        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        AppStore store;
        // Built without a view, since the button's state and label need no commit to run.
        CommitSheet sheet(store, s.workspace);
        sheet.messageEdit()->setPlainText(message);
        QCOMPARE(sheet.actionButton()->isEnabled(), enabled);
        // Turning the push off renames the button at once.
        sheet.pushSwitch()->setChecked(false);
        QCOMPARE(sheet.actionButton()->text(), u"Commit"_s);
        sheet.pushSwitch()->setChecked(true);
        QCOMPARE(sheet.actionButton()->text(), u"Commit && Push"_s);
    }

    // A push that fails keeps the sheet, the message and the commit; once origin is back,
    // the same button pushes without a second commit.
    void pushFailsThenRetries()
    {
        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        GitFixture::write(s.workspace.path + u"/new.txt"_s, "new\n");
        const QString away = s.origin() + u".away"_s;
        // With the bare origin moved aside the push must fail, while the commit, which needs only
        // local data, still succeeds.
        QVERIFY(QDir().rename(s.origin(), away));
        AppStore store;
        WorkspaceView view(store, s.workspace.id);
        QSignalSpy bumps(&store, &AppStore::changesVersionChanged);
        QPointer<CommitSheet> sheet = openSheet(view);
        sheet->messageEdit()->setPlainText(u"Add the new file"_s);
        sheet->actionButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isWorking(), EventWait::defaultTimeoutMs);
        QVERIFY(sheet && sheet->isVisible());
        QVERIFY2(RepoFixture::lastError(store).startsWith(u"Couldn't commit: "_s), qPrintable(RepoFixture::lastError(store)));
        QCOMPARE(sheet->message(), u"Add the new file"_s);
        QVERIFY(sheet->actionButton()->isEnabled());
        // A failed push holds back the bump even though the commit was made.
        QCOMPARE(bumps.size(), 0);
        QCOMPARE(WorkspaceFixture::subjects(s.workspace.path, s.workspace.branch),
                 (QStringList{u"Add the new file"_s, u"initial"_s}));

        QVERIFY(QDir().rename(away, s.origin()));
        // Clears the first attempt's error, so the later check sees only what the retry reports.
        store.setLastError(std::nullopt);
        sheet->actionButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        QCOMPARE(RepoFixture::lastError(store), QString());
        // Still "Add the new file" and "initial": the retry found a clean worktree and pushed the
        // existing commit.
        QCOMPARE(WorkspaceFixture::subjects(s.workspace.path, s.workspace.branch).size(), 2);
        QCOMPARE(GitFixture::must(s.origin(), {u"rev-parse"_s, u"quillmere/feature"_s}),
                 GitFixture::must(s.workspace.path, {u"rev-parse"_s, u"HEAD"_s}));
        QCOMPARE(bumps.size(), 1);
    }

    // Nothing to commit and no push: the sheet closes after one bump, with no commit.
    void cleanWithoutPush()
    {
        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        AppStore store;
        WorkspaceView view(store, s.workspace.id);
        QSignalSpy bumps(&store, &AppStore::changesVersionChanged);
        QPointer<CommitSheet> sheet = openSheet(view);
        sheet->pushSwitch()->setChecked(false);
        sheet->messageEdit()->setPlainText(u"Nothing"_s);
        sheet->actionButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        QCOMPARE(bumps.size(), 1);
        QCOMPARE(WorkspaceFixture::subjects(s.workspace.path, s.workspace.branch), QStringList{u"initial"_s});
        // 128 is git's exit status for a fatal error, here an unknown revision: the branch never
        // reached origin.
        QCOMPARE(GitFixture::run(s.origin(), {u"rev-parse"_s, u"--verify"_s, u"quillmere/feature"_s}).status, 128);
        QCOMPARE(RepoFixture::lastError(store), QString());
    }

    // git that cannot say what changed is a failure: the sheet stays and nothing is bumped.
    void statusFails()
    {
        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        // Git is asked for the index path because a linked worktree keeps its index elsewhere. The
        // answer may be relative, so it is resolved against the worktree below.
        const QString index = GitFixture::must(s.workspace.path, {u"rev-parse"_s, u"--git-path"_s, u"index"_s});
        GitFixture::write(QDir(s.workspace.path).absoluteFilePath(index), "not an index");
        AppStore store;
        WorkspaceView view(store, s.workspace.id);
        QSignalSpy bumps(&store, &AppStore::changesVersionChanged);
        QPointer<CommitSheet> sheet = openSheet(view);
        sheet->pushSwitch()->setChecked(false);
        sheet->messageEdit()->setPlainText(u"Save"_s);
        sheet->actionButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isWorking(), EventWait::defaultTimeoutMs);
        QVERIFY(sheet && sheet->isVisible());
        QVERIFY(!RepoFixture::lastError(store).isEmpty());
        QCOMPARE(bumps.size(), 0);
    }

    // Cancel while git runs closes the sheet; the commit still ends and bumps.
    void cancelMidCommit()
    {
        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        GitFixture::write(s.workspace.path + u"/new.txt"_s, "new\n");
        AppStore store;
        WorkspaceView view(store, s.workspace.id);
        QSignalSpy bumps(&store, &AppStore::changesVersionChanged);
        QPointer<CommitSheet> sheet = openSheet(view);
        sheet->messageEdit()->setPlainText(u"Late"_s);
        sheet->actionButton()->click();
        QVERIFY(sheet->isWorking());
        QVERIFY(sheet->cancelButton()->isEnabled());
        sheet->cancelButton()->click();
        QTRY_VERIFY(!sheet);
        // Waited for separately, because the closed sheet says nothing about whether git has
        // finished.
        QTRY_COMPARE_WITH_TIMEOUT(bumps.size(), 1, EventWait::defaultTimeoutMs);
        QCOMPARE(WorkspaceFixture::subjects(s.workspace.path, s.workspace.branch).first(), u"Late"_s);
        QCOMPARE(RepoFixture::lastError(store), QString());
    }
};

QM_TEST(CommitSheetTest)
#include "commitsheet.moc"
