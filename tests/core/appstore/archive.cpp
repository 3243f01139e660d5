/*
 * Drives an AppStore against a real git repository and checks what archiving, restoring and
 * deleting a workspace leave in the branch, the folder, the saved state and the selection. A new
 * repository fixture is made before each test; tests add workspaces through create(), run the
 * store's asynchronous calls to their end with wait(), and read the outcome back through git as
 * well as from the store. The terminal pool is shared, so its close handler is installed once and
 * writes into a list that has to be emptied between tests.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "ProcessScan.h"
#include "RepoFixture.h"

#include "core/appstore/ChangeTotals.h"
#include "core/shell/StreamingProcess.h"
#include "core/terminal/TerminalPool.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace RepoFixture;
using GitFixture::must;

namespace {
// %1 takes the workspace's name, not its branch. The result is compared with the whole commit
// subject, so a change of wording in the store must be made here too.
const QString wipMessage = u"WIP: %1 (saved by Quillmere when archiving)"_s;
}

class ArchiveTest : public QObject {
    Q_OBJECT

    Setup s;
    // Ids handed to the pool's close handler, in the order of the calls. A workspace's terminal is
    // closed under the workspace's own id.
    QList<QUuid> closedTerminals;

    // Relies on the store appending new workspaces at the end of its list. The result is a
    // snapshot: later changes, such as the archived flag, have to be read again with
    // store.workspace(id).
    Workspace create(AppStore& store, const QString& name)
    {
        wait(store.newWorkspace(s.repo, AgentKind::claude, std::nullopt, name));
        return store.workspaces().last();
    }

    // Asks the main repository rather than the worktree, so it still works once archiving has
    // removed the workspace's folder.
    QString tip(const Workspace& w) const { return must(s.repoPath, {u"rev-parse"_s, w.branch}); }

private slots:
    void initTestCase()
    {
        GitFixture::configureHome();
        TerminalPool::shared().setCloseHandler([this](const QUuid& id) { closedTerminals.append(id); });
    }

    void init()
    {
        s = make();
        closedTerminals.clear();
    }

    void archiveCommitsTrackedAndUntrackedChangesOnce()
    {
        AppStore store;
        const Workspace other = create(store, u"other"_s);
        const Workspace w = create(store, u"work"_s);
        // Start of the range counted below: exactly one commit in before..branch means the edited
        // and the untracked file were saved together.
        const QString before = tip(w);
        GitFixture::write(w.path + u"/README.md"_s, "changed\n");
        GitFixture::write(w.path + u"/new/file.txt"_s, "new\n");
        // Files under .context must stay out of the commit; the cat-file check below proves it.
        GitFixture::write(w.path + u"/.context/note.txt"_s, "attachment\n");
        // A newly created workspace becomes the selected one. The later check that the selection
        // moves to the other workspace depends on this.
        QCOMPARE(store.selection(), std::optional<QUuid>(w.id));

        wait(store.archive(w.id));
        QCOMPARE(lastError(store), QString());
        QVERIFY(!QFileInfo::exists(w.path));
        QVERIFY(store.workspace(w.id)->archived);
        QCOMPARE(must(s.repoPath, {u"rev-list"_s, u"--count"_s, before + u".."_s + w.branch}), u"1"_s);
        QCOMPARE(must(s.repoPath, {u"log"_s, u"-1"_s, u"--format=%s"_s, w.branch}), wipMessage.arg(u"work"_s));
        QCOMPARE(must(s.repoPath, {u"show"_s, w.branch + u":new/file.txt"_s}), u"new"_s);
        QCOMPARE(must(s.repoPath, {u"show"_s, w.branch + u":README.md"_s}), u"changed"_s);
        // cat-file -e exits with a non-zero status when the object doesn't exist. That is the
        // wanted result, so this goes through run(), which hands the status back.
        QVERIFY(run(s.repoPath, {u"cat-file"_s, u"-e"_s, w.branch + u":.context/note.txt"_s}).status != 0);
        // git keeps listing a worktree whose folder was merely deleted, so this shows that it was
        // unregistered as well.
        QVERIFY(!must(s.repoPath, {u"worktree"_s, u"list"_s}).contains(w.path));
        // The other workspace of the repository is shown instead; the terminal was closed.
        QCOMPARE(store.selection(), std::optional<QUuid>(other.id));
        QCOMPARE(closedTerminals, QList<QUuid>{w.id});
        QVERIFY(StoreFixture::readAll(StoreFixture::statePath()).contains("\"archived\":true"));

        // Clean: no commit. The last active one leaves no selection.
        const QString otherTip = tip(other);
        wait(store.archive(other.id));
        QCOMPARE(tip(other), otherTip);
        QCOMPARE(store.selection(), std::nullopt);
    }

    void archivingAnUnselectedWorkspaceKeepsTheSelection()
    {
        AppStore store;
        const Workspace a = create(store, u"a"_s);
        const Workspace b = create(store, u"b"_s);
        // Creating b selected it, so a has to be selected explicitly before b is archived.
        store.select(a.id);
        wait(store.archive(b.id));
        QCOMPARE(store.selection(), std::optional<QUuid>(a.id));
    }

    void archiveRefusesWhenChangesCannotBeSaved_data()
    {
        // The name of the file in the worktree's git directory that gets overwritten with garbage.
        // An existing index.lock makes git refuse to update the index; a garbage index can't even
        // be read.
        QTest::addColumn<QString>("breakage");
        QTest::newRow("stale index lock") << u"index.lock"_s;
        QTest::newRow("unreadable index") << u"index"_s;
    }

    void archiveRefusesWhenChangesCannotBeSaved()
    {
        QFETCH(QString, breakage);
        AppStore store;
        const Workspace w = create(store, u"locked"_s);
        GitFixture::write(w.path + u"/README.md"_s, "unsaved work\n");
        GitFixture::write(w.path + u"/draft.txt"_s, "untracked work\n");
        // In a linked worktree .git is a file that points elsewhere, so the directory holding this
        // worktree's index has to be asked from git.
        const QString gitDir = must(w.path, {u"rev-parse"_s, u"--absolute-git-dir"_s});
        GitFixture::write(gitDir + u'/' + breakage, "garbage");
        const QString before = tip(w);

        wait(store.archive(w.id));
        QVERIFY2(lastError(store).startsWith(
                     u"Couldn't save uncommitted changes, so the workspace wasn't archived: "_s),
                 qPrintable(lastError(store)));
        // The fixed prefix is 69 characters long, so more than 80 requires at least 12 characters
        // of actual reason after it.
        QVERIFY(lastError(store).size() > 80);
        QVERIFY(!store.workspace(w.id)->archived);
        // Refusing must leave the folder as it was: both files keep their text and the branch
        // gains no commit.
        QCOMPARE(GitFixture::read(w.path + u"/README.md"_s), QByteArray("unsaved work\n"));
        QCOMPARE(GitFixture::read(w.path + u"/draft.txt"_s), QByteArray("untracked work\n"));
        QCOMPARE(tip(w), before);
    }

    void archiveScriptRunsAndItsFailureDoesNotStopTheArchive()
    {
        const QString marker = s.path(u"marker"_s);
        // Records the workspace name from the environment and the working directory, then fails
        // with status 4. The marker lies outside the worktree, or it would vanish with it.
        s.repo.archiveScript = u"echo \"$QUILLMERE_WORKSPACE_NAME $(pwd)\" > '"_s + marker + u"'; exit 4"_s;
        StoreFixture::writeState({s.repo}, {});
        AppStore store;
        const Workspace w = create(store, u"scripted"_s);
        // Must be taken while the folder exists, because canonicalFilePath() returns an empty
        // string for a missing path. Symbolic links are resolved so that the text can match what
        // pwd prints.
        const QString folder = QFileInfo(w.path).canonicalFilePath();
        wait(store.archive(w.id));
        QCOMPARE(lastError(store), QString());
        QVERIFY(store.workspace(w.id)->archived);
        QCOMPARE(GitFixture::read(marker), (u"scripted "_s + folder).toUtf8() + '\n');
    }

    void archiveStopsTheRunScript()
    {
        AppStore store;
        const Workspace w = create(store, u"running"_s);
        // The shell turns an interrupt into exit status 9, which tells a polite stop from a kill.
        // A shell runs its trap after the current foreground command, hence the short sleeps.
        auto run = std::make_shared<StreamingProcess>(
            u"/bin/sh"_s, QStringList{u"-c"_s, u"trap 'exit 9' INT; echo up; while :; do sleep 0.05; done"_s}, u"/"_s,
            Environment{{u"PATH"_s, u"/usr/bin:/bin"_s}});
        bool up = false;
        std::optional<ProcessEnd> status;
        QVERIFY(!wait(
            run->start([&](const QString&) { up = true; }, [&](const ProcessEnd& end, const QString&) { status = end; })));
        // "up" is printed after the trap is set. Archiving before that could interrupt a shell
        // without a trap, and status 9 would never come.
        QVERIFY(QTest::qWaitFor([&] { return up; }, EventWait::defaultTimeoutMs));
        store.setRunProcess(w.id, run);
        wait(store.archive(w.id));
        QVERIFY(QTest::qWaitFor([&] { return status.has_value(); }, 2500));
        QCOMPARE(*status, ProcessEnd::exited(9));
    }

    // What a stopped run script writes while it winds down is saved with the archive.
    void archiveWaitsForWhatItStopped()
    {
        AppStore store;
        const Workspace w = create(store, u"winding"_s);
        // On interrupt this script takes another half second before it writes late.txt. The file
        // can be in the branch only if the archive commits after the script has ended.
        store.startRun(w.id, u"trap 'sleep 0.5; echo saved > late.txt; exit 0' INT; echo up; while :; do sleep 0.05; done"_s);
        // Looks for a line consisting of just "up", so the words "echo up" in a logged command
        // wouldn't count.
        QVERIFY(QTest::qWaitFor([&] { return store.runLog(w.id).contains(u"\nup\n"_s); }, EventWait::defaultTimeoutMs));
        wait(store.archive(w.id));
        QCOMPARE(lastError(store), QString());
        QVERIFY(store.workspace(w.id)->archived);
        QCOMPARE(must(s.repoPath, {u"show"_s, w.branch + u":late.txt"_s}), u"saved"_s);
    }

    void archiveStopsTheSetupScript()
    {
        // The odd duration makes the process easy to recognise by its command line among those
        // running under the workspaces root.
        s.repo.setupScript = u"sleep 1003"_s;
        StoreFixture::writeState({s.repo}, {});
        AppStore store;
        bool created = false;
        // Not passed to wait(), since creation finishes only after the setup script does; the
        // callback records when that happens.
        QCoro::Task<> creating = store.newWorkspace(s.repo, AgentKind::claude, std::nullopt, u"setting-up"_s)
                                     .then([&](const std::optional<QUuid>&) { created = true; });
        QVERIFY(QTest::qWaitFor([&] {
            const QList<pid_t> running = ProcessScan::processesIn(s.workspacesRoot());
            return std::any_of(running.cbegin(), running.cend(),
                               [](pid_t pid) { return ProcessScan::commandLine(pid) == u"sleep 1003"; });
        }, EventWait::defaultTimeoutMs));
        // The workspace is already listed while its setup script runs, which is what makes it
        // possible to archive it this early.
        const Workspace w = store.workspaces().last();

        wait(store.archive(w.id));
        QVERIFY(store.workspace(w.id)->archived);
        // Stopping the script must also let the pending creation finish, with the script's
        // transcript item marked as failed.
        QVERIFY(QTest::qWaitFor([&] { return created; }, EventWait::defaultTimeoutMs));
        const QList<ChatItem> items = store.transcript(w.id);
        QCOMPARE(items.last().text, u"Setup script"_s);
        QVERIFY(items.last().failed);
        QVERIFY(ProcessScan::processesIn(s.workspacesRoot()).isEmpty());
    }

    void restoreAfterTheFolderWasRemoved()
    {
        AppStore store;
        const Workspace w = create(store, u"back"_s);
        // Gives the selection somewhere to go on archiving, so that restoring can be seen to bring
        // it back.
        const Workspace other = create(store, u"other"_s);
        GitFixture::write(w.path + u"/kept.txt"_s, "kept\n");
        wait(store.archive(w.id));
        QVERIFY(!QFileInfo::exists(w.path));
        QCOMPARE(store.selection(), std::optional<QUuid>(other.id));

        wait(store.restore(w.id));
        QCOMPARE(lastError(store), QString());
        const Workspace restored = *store.workspace(w.id);
        QVERIFY(!restored.archived);
        QCOMPARE(restored.port, w.port);
        QCOMPARE(store.selection(), std::optional<QUuid>(w.id));
        // The file was never committed by the test; it comes back because archiving saved it on
        // the branch.
        QCOMPARE(GitFixture::read(w.path + u"/kept.txt"_s), QByteArray("kept\n"));
        // symbolic-ref fails on a detached HEAD, so this also proves that the branch itself is
        // checked out.
        QCOMPARE(must(w.path, {u"symbolic-ref"_s, u"--short"_s, u"HEAD"_s}), w.branch);
        QVERIFY(!StoreFixture::readAll(StoreFixture::statePath()).contains("\"archived\":true"));
    }

    // After a restart only active workspaces are counted; a restored one must be counted
    // too, or its row and badge show no changes while its Changes tab lists them.
    void restoredWorkspaceGetsItsLineTotals()
    {
        // Declared outside the block because the first store is destroyed at its end, and the
        // second one loads the saved state with this workspace archived.
        Workspace w;
        {
            AppStore store;
            w = create(store, u"back"_s);
            GitFixture::write(w.path + u"/kept.txt"_s, "one\ntwo\n");
            wait(store.archive(w.id));
        }
        AppStore store;
        store.changeTotals().refreshAll();
        wait(store.restore(w.id));
        QCOMPARE(lastError(store), QString());
        // Two added lines and no deletion give {2, 0}. The count may arrive after restore() is
        // done, hence the polling; the extra parentheses keep the comma in the braces from
        // splitting the macro's arguments.
        QTRY_VERIFY_WITH_TIMEOUT((store.diffStat(w.id) == AppStore::LineTotals{2, 0}), EventWait::defaultTimeoutMs);
    }

    void restoreOfADeletedBranchFails()
    {
        AppStore store;
        const Workspace w = create(store, u"lost"_s);
        wait(store.archive(w.id));
        // git refuses to delete a branch that a worktree has checked out, so this works only after
        // the archive has removed the worktree.
        must(s.repoPath, {u"branch"_s, u"-D"_s, w.branch});
        store.select(std::nullopt);
        wait(store.restore(w.id));
        QVERIFY2(lastError(store).startsWith(u"Couldn't restore: "_s), qPrintable(lastError(store)));
        // git's words as they came, line break and all.
        QVERIFY(lastError(store).endsWith(u'\n'));
        QVERIFY(store.workspace(w.id)->archived);
        QCOMPARE(store.selection(), std::nullopt);
    }

    void archiveAndRestoreOfUnknownIdsDoNothing()
    {
        AppStore store;
        wait(store.archive(QUuid::createUuid()));
        wait(store.restore(QUuid::createUuid()));
        // Compares the optional itself: the lastError(store) helper gives a plain string, which
        // can't tell no error from an empty one.
        QCOMPARE(store.lastError(), std::nullopt);
    }

    void deleteRemovesTheRecordAndEveryTranscript()
    {
        AppStore store;
        const Workspace w = create(store, u"doomed"_s);
        const QUuid tab1 = *store.addChat(w.id, AgentKind::claude);
        const QUuid tab2 = *store.addChat(w.id, AgentKind::codex);
        // The workspace's id is also the id of its main chat, so these are three transcripts with
        // three files.
        for (const QUuid& chat : {w.id, tab1, tab2}) {
            store.transcriptAppend(chat, ChatItem{.text = u"hello"_s});
            store.persistTranscript(chat);
            store.flushTranscripts();
            QVERIFY(QFileInfo::exists(store.transcriptPath(chat)));
        }
        wait(store.archive(w.id));
        store.deleteArchived(w.id);
        QCOMPARE(store.workspace(w.id), std::nullopt);
        for (const QUuid& chat : {w.id, tab1, tab2})
            QVERIFY(!QFileInfo::exists(store.transcriptPath(chat)));
        QVERIFY(!store.transcripts().contains(w.id));
        QVERIFY(!StoreFixture::readAll(StoreFixture::statePath()).contains("doomed"));
        // Deleting drops the record and the transcripts but keeps the git branch, and with it the
        // archived work.
        QVERIFY(GitFixture::run(s.repoPath, {u"rev-parse"_s, u"--verify"_s, w.branch}).status == 0);
    }

private:
    static GitFixture::Result run(const QString& dir, const QStringList& args) { return GitFixture::run(dir, args); }
};

QM_TEST(ArchiveTest)
#include "archive.moc"
