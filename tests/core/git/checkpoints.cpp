/*
 * Checks Git::checkpoint, which must record the working tree as a commit under its own ref while
 * HEAD, branch, index and files stay as they are, and Git::restore, which must bring that state
 * back. The tests change a repository, take a checkpoint and compare what they find with a
 * reference: observableState() from before the call, or the tree freshTree() builds independently.
 * temporaryIndexes() then shows whether the index used for the work was cleared away. init() makes
 * a new repository for each function and each data row, so a test may leave its own in ruins.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "GitFixture.h"
#include "core/git/Git.h"
#include "platform/RuntimeFolder.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace GitFixture;

class CheckpointsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_root;
    // Replaced by init() before each test function and data row, so nothing carries over between
    // them.
    QString m_repo;

    QString path(const char* name) const { return m_repo + u'/' + QString::fromUtf8(name); }

    // Left behind anywhere a checkpoint may put its index.
    QStringList temporaryIndexes() const
    {
        QStringList found;
        const QString gitFolder = must(m_repo, QStringList{u"rev-parse"_s, u"--absolute-git-dir"_s});
        // Where no runtime folder can be had, the temporary folder is searched twice. That does no
        // harm, as callers only ask whether the list is empty.
        for (const QString& folder : {QDir::tempPath(), RuntimeFolder::path().value_or(QDir::tempPath()), gitFolder})
            found += QDir(folder).entryList({u"quillmere-index-*"_s}, QDir::Files | QDir::Hidden);
        return found;
    }

    // Everything a checkpoint must leave alone.
    QStringList observableState() const
    {
        // The commit, the branch, the status, the staged diff and the unstaged diff. The last
        // three use run(), whose output keeps the leading spaces and line feeds that mean
        // something in them.
        return {must(m_repo, {u"rev-parse"_s, u"HEAD"_s}), must(m_repo, {u"symbolic-ref"_s, u"HEAD"_s}),
                run(m_repo, {u"status"_s, u"--porcelain"_s}).out, run(m_repo, {u"diff"_s, u"--cached"_s}).out,
                run(m_repo, {u"diff"_s}).out};
    }

    // The tree of the worktree at `dir` as an index made afresh from HEAD sees it.
    static QString freshTree(const QString& dir)
    {
        // The index starts without stat data or flags such as assume-unchanged, so git has to look
        // into each file. mktemp -u only yields a name, and git creates the file itself. The
        // worktree's own index is not used, so this works even where that one cannot be read.
        QProcess fresh;
        fresh.setWorkingDirectory(dir);
        fresh.start(u"/bin/sh"_s, {u"-ec"_s, u"export GIT_INDEX_FILE=\"$(mktemp -u)\"; git read-tree HEAD;"
                                             " git add -A; git write-tree; rm -f \"$GIT_INDEX_FILE\""_s});
        // The empty result equals no tree id, so a failed script also fails the comparison it was
        // meant for.
        if (!fresh.waitForFinished(-1) || fresh.exitCode() != 0)
            return {};
        return QString::fromUtf8(fresh.readAllStandardOutput()).trimmed();
    }

    QStringList checkpointRefs() const
    {
        return run(m_repo, {u"for-each-ref"_s, u"--format=%(refname)"_s, u"refs/quillmere/checkpoints/"_s})
            .out.split(u'\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase() { configureHome(); }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_repo = makeRepo(m_root->path(), {{u"a.txt"_s, "one\ntwo\n"},
                                           {u"b.txt"_s, "bee\n"},
                                           {u"gone.txt"_s, "keep me\n"},
                                           {u".gitignore"_s, "*.log\n"}});
        // Matches *.log, so it must never enter a checkpoint, and restore must not touch it.
        write(path("debug.log"), "log 1\n");
    }

    void checkpointLeavesEverythingAndRestoreBringsItBack()
    {
        // The working tree at checkpoint time: an edit, a staged edit, a new file, a deletion.
        write(path("a.txt"), "one\ntwo\nthree\n");
        write(path("b.txt"), "bee staged\n");
        // A checkpoint keeps contents, not what was staged: after the restore this edit comes back
        // unstaged.
        must(m_repo, {u"add"_s, u"b.txt"_s});
        write(path("new.txt"), "brand new\n");
        QFile::remove(path("gone.txt"));
        write(path("debug.log"), "log 2\n");

        const QString head = must(m_repo, {u"rev-parse"_s, u"HEAD"_s});
        const QStringList before = observableState();
        const QStringList refsBefore = checkpointRefs();

        const std::optional<QString> id = QCoro::waitFor(Git::checkpoint(m_repo));
        QVERIFY(id);
        QVERIFY(Git::isCommitId(*id));
        QCOMPARE(observableState(), before);
        // for-each-ref sorts by name, so appending the new ref is right only because a fresh
        // repository has no earlier checkpoint.
        QCOMPARE(checkpointRefs(), refsBefore + QStringList{u"refs/quillmere/checkpoints/"_s + *id});
        // The ref is named after the commit it points to. No branch contains that commit, so the
        // ref is what keeps git from pruning it.
        QCOMPARE(must(m_repo, {u"rev-parse"_s, u"refs/quillmere/checkpoints/"_s + *id}), *id);
        QVERIFY(temporaryIndexes().isEmpty());

        // The parent records where the branch stood, which is how HEAD can return there after
        // later commits.
        QCOMPARE(must(m_repo, {u"rev-parse"_s, *id + u"^"_s}), head);
        // Author and committer are fixed, so the user's own git identity does not appear in the
        // commit.
        QCOMPARE(must(m_repo, {u"log"_s, u"-1"_s, u"--format=%an <%ae>|%cn <%ce>|%s"_s, *id}),
                 u"Quillmere <checkpoints@quillmere.invalid>|Quillmere "
                 u"<checkpoints@quillmere.invalid>|Quillmere checkpoint"_s);
        // gone.txt is missing because it was deleted, debug.log because it is ignored.
        QCOMPARE(must(m_repo, {u"ls-tree"_s, u"--name-only"_s, *id}).split(u'\n'),
                 QStringList({u".gitignore"_s, u"README.md"_s, u"a.txt"_s, u"b.txt"_s, u"new.txt"_s}));
        QCOMPARE(must(m_repo, {u"show"_s, *id + u":b.txt"_s}), u"bee staged"_s);

        // What an agent might do afterwards: edit, add, commit, delete, touch ignored files.
        write(path("a.txt"), "rewritten\n");
        write(path("agent.txt"), "agent\n");
        // This moves main one commit on and makes new.txt and agent.txt tracked, so restore has to
        // take back the branch as well as the files.
        commitAll(m_repo, u"agent work"_s);
        QFile::remove(path("new.txt"));
        write(path("later.txt"), "untracked later\n");
        QDir().mkpath(path("tmpdir/deep"));
        write(path("tmpdir/deep/x.txt"), "x\n");
        write(path("debug.log"), "log 3\n");

        // nullopt means that the restore ended without an error.
        QCOMPARE(failureOf(Git::restore(m_repo, *id)), std::nullopt);

        QCOMPARE(must(m_repo, {u"rev-parse"_s, u"HEAD"_s}), head);
        // HEAD is still attached to main, not detached at some commit.
        QCOMPARE(must(m_repo, {u"symbolic-ref"_s, u"--short"_s, u"HEAD"_s}), u"main"_s);
        QCOMPARE(read(path("a.txt")), QByteArray("one\ntwo\nthree\n"));
        QCOMPARE(read(path("b.txt")), QByteArray("bee staged\n"));
        QCOMPARE(read(path("new.txt")), QByteArray("brand new\n"));
        // Absent from the checkpoint but present in its parent: the parent's content.
        QCOMPARE(read(path("gone.txt")), QByteArray("keep me\n"));
        QVERIFY(!QFile::exists(path("agent.txt")));
        QVERIFY(!QFile::exists(path("later.txt")));
        // The folders go too, not just the untracked file inside them.
        QVERIFY(!QFile::exists(path("tmpdir")));
        // Log 2 was current at checkpoint time, but ignored files are not recorded, so the later
        // content stays.
        QCOMPARE(read(path("debug.log")), QByteArray("log 3\n"));
        // Restored changes are uncommitted, the new file untracked again, the index at HEAD.
        QCOMPARE(run(m_repo, {u"status"_s, u"--porcelain"_s}).out, u" M a.txt\n M b.txt\n?? new.txt\n"_s);
    }

    void cleanTreeCheckpointHasHeadsTree()
    {
        const std::optional<QString> id = QCoro::waitFor(Git::checkpoint(m_repo));
        QVERIFY(id);
        // Equal tree ids mean equal names, modes and contents all the way down.
        QCOMPARE(must(m_repo, {u"rev-parse"_s, *id + u"^{tree}"_s}), must(m_repo, {u"rev-parse"_s, u"HEAD^{tree}"_s}));
        QVERIFY(!must(m_repo, {u"ls-tree"_s, u"--name-only"_s, *id}).contains(u"debug.log"_s));
    }

    // The temporary index lists every file of the tree: it never goes to the shared
    // temporary folder, whether or not the private runtime folder can be had.
    void temporaryIndexStaysOutOfTheSharedFolder_data()
    {
        QTest::addColumn<QByteArray>("runtime");
        QTest::newRow("private runtime folder") << qgetenv("XDG_RUNTIME_DIR");
        // /dev/null is no folder, so nothing can be created below it.
        QTest::newRow("no runtime folder") << QByteArray("/dev/null");
    }

    void temporaryIndexStaysOutOfTheSharedFolder()
    {
        QFETCH(QByteArray, runtime);
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedTemp = qgetenv("TMPDIR");
        qputenv("XDG_RUNTIME_DIR", runtime);
        // Nothing can be made in the temporary folder.
        qputenv("TMPDIR", QFile::encodeName(m_root->path() + u"/missing"_s));
        write(path("new.txt"), "new\n");
        const std::optional<QString> id = QCoro::waitFor(Git::checkpoint(m_repo));
        // Both variables are put back before the first check, because a failing QVERIFY leaves the
        // function at once and later tests would run with the altered environment.
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("TMPDIR", savedTemp);

        QVERIFY(id);
        QCOMPARE(must(m_repo, QStringList{u"show"_s, *id + u":new.txt"_s}), u"new"_s);
        // The environment is back by now, so this searches the usual folders along with the git
        // folder.
        QVERIFY(temporaryIndexes().isEmpty());
    }

    void repositoryWithoutCommitsGivesNone()
    {
        const QString empty = m_root->path() + u"/empty"_s;
        QDir().mkpath(empty);
        must(empty, {u"init"_s, u"-q"_s});
        write(empty + u"/file.txt"_s, "x\n");
        // HEAD names a branch that has no commit yet, so a checkpoint would have no parent. The
        // answer is nullopt and not an exception.
        QCOMPARE(QCoro::waitFor(Git::checkpoint(empty)), std::nullopt);
        QVERIFY(temporaryIndexes().isEmpty());
        // Still untracked: the attempt added nothing to the index.
        QCOMPARE(run(empty, {u"status"_s, u"--porcelain"_s}).out, u"?? file.txt\n"_s);
    }

    // The checkpoint starts from a copy of the worktree's own index, whose stat data spares
    // it hashing unchanged files; its tree must be the one a fresh index from HEAD gives.
    void treeIsTheOneAFreshIndexGives_data()
    {
        // Each script runs in the worktree before the checkpoint is taken. In the racy one, a.txt
        // goes from "one\ntwo\n" to "ONE\nTWO\n", 8 bytes both times, and touch gives file and
        // index the same time, so neither size nor time tells the two versions apart.
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("linkedWorktree");
        QTest::newRow("modified") << u"printf 'changed\\n' > a.txt"_s << false;
        QTest::newRow("deleted") << u"rm gone.txt"_s << false;
        QTest::newRow("untracked") << u"echo new > new.txt && mkdir -p d/e && echo x > d/e/x.txt"_s << false;
        // Ignored files add nothing, so the tree is the same as HEAD's.
        QTest::newRow("ignored") << u"echo more >> debug.log && echo x > other.log"_s << false;
        // git records the executable bit, so the tree changes although no byte of the file does.
        QTest::newRow("mode changed") << u"chmod +x b.txt"_s << false;
        // The index holds s and the file holds t; the checkpoint must take t.
        QTest::newRow("staged, then changed again") << u"echo s > b.txt && git add b.txt && echo t > b.txt"_s << false;
        // git add passes over a file with this flag. A copied index that kept the flag would
        // record the old a.txt, where a fresh one sees "hidden".
        QTest::newRow("assumed unchanged") << u"git update-index --assume-unchanged a.txt && echo hidden > a.txt"_s
                                           << false;
        // The same in the other index layouts: names compressed, extended flags, entries
        // kept in a shared file.
        QTest::newRow("assumed unchanged, index version 4")
            << u"git update-index --index-version 4 && git update-index --assume-unchanged a.txt"
               " && echo hidden > a.txt"_s
            << false;
        QTest::newRow("assumed unchanged beside an intent to add")
            << u"echo n > n.txt && git add -N n.txt && git update-index --assume-unchanged a.txt"
               " && echo hidden > a.txt"_s
            << false;
        QTest::newRow("assumed unchanged, split index")
            << u"git update-index --split-index && git update-index --assume-unchanged a.txt && echo hidden > a.txt"_s
            << false;
        // Same size, same inode and the index's own mtime: only git's racy-entry check
        // finds the change, and only while the copy keeps the index's mtime.
        QTest::newRow("racy: mtime equals the index's")
            << u"git config core.trustctime false && touch -d @1600000000 a.txt && git update-index --refresh"
               " && touch -d @1600000000 \"$(git rev-parse --git-path index)\""
               " && printf 'ONE\\nTWO\\n' > a.txt && touch -d @1600000000 a.txt"_s
            << false;
        // A linked worktree keeps its index in the main repository's git folder, and its .git is a
        // file, so the index is not found at .git/index.
        QTest::newRow("linked worktree") << u"printf 'changed\\n' > a.txt && rm gone.txt && echo n > new.txt"_s
                                         << true;
    }

    void treeIsTheOneAFreshIndexGives()
    {
        QFETCH(QString, script);
        QFETCH(bool, linkedWorktree);
        QString dir = m_repo;
        if (linkedWorktree) {
            dir = m_root->path() + u"/linked"_s;
            // The worktree needs a branch of its own, as git refuses to check out main a second
            // time.
            must(m_repo, {u"worktree"_s, u"add"_s, u"-q"_s, u"-b"_s, u"feature"_s, dir});
        }
        QProcess sh;
        sh.setWorkingDirectory(dir);
        sh.start(u"/bin/sh"_s, {u"-ec"_s, script});
        QVERIFY(sh.waitForFinished(-1));
        QVERIFY2(sh.exitCode() == 0, sh.readAllStandardError().constData());
        // The worktree's own index is only read.
        const QString ownIndex = QDir(dir).absoluteFilePath(must(dir, {u"rev-parse"_s, u"--git-path"_s, u"index"_s}));
        // Taken after the script, which may change the index itself. Content and time are both
        // compared: rewriting the same bytes would still move the mtime that git's racy-entry
        // check relies on.
        const QByteArray indexBefore = read(ownIndex);
        const QDateTime indexTimeBefore = QFileInfo(ownIndex).lastModified();

        const std::optional<QString> id = QCoro::waitFor(Git::checkpoint(dir));
        QVERIFY(id);

        // freshTree() works on an index file of its own, so the checks of the worktree's index
        // below still speak for the checkpoint alone.
        QCOMPARE(must(dir, {u"rev-parse"_s, *id + u"^{tree}"_s}), freshTree(dir));
        QVERIFY(temporaryIndexes().isEmpty());
        QCOMPARE(read(ownIndex), indexBefore);
        QCOMPARE(QFileInfo(ownIndex).lastModified(), indexTimeBefore);
    }

    // Something other than git's own file where the worktree's index belongs is never
    // read: a FIFO would block the checkpoint (and the quit after it) for good, a device
    // would fill the memory. The checkpoint starts from HEAD instead, to the same tree.
    void anIndexThatIsNoPlainFileIsNotRead_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("FIFO") << u"rm .git/index && mkfifo .git/index"_s;
        QTest::newRow("link to an endless device") << u"rm .git/index && ln -s /dev/zero .git/index"_s;
        // This one is a regular file, so only its size can give it away. truncate extends it
        // without writing data, which keeps the row quick.
        QTest::newRow("larger than any index") << u"truncate -s 600M .git/index"_s;
    }

    void anIndexThatIsNoPlainFileIsNotRead()
    {
        QFETCH(QString, script);
        QProcess sh;
        sh.setWorkingDirectory(m_repo);
        // The edits come before the row's script and need no git command, since one that reads the
        // index could hang once it has been replaced.
        sh.start(u"/bin/sh"_s, {u"-ec"_s, u"printf 'changed\\n' > a.txt && echo n > new.txt && "_s + script});
        QVERIFY(sh.waitForFinished(-1));
        QVERIFY2(sh.exitCode() == 0, sh.readAllStandardError().constData());

        // The outer optional tells whether the checkpoint has finished, the inner one is its
        // answer, which may itself be nullopt.
        std::optional<std::optional<QString>> id;
        // The lambda captures nothing, because captures would die with the temporary lambda while
        // the coroutine is suspended. The folder is passed by value and so lives in the
        // coroutine's frame; id is written through the reference and must still exist then.
        [](std::optional<std::optional<QString>>& into, QString dir) -> QCoro::Task<> {
            into = co_await Git::checkpoint(dir);
        }(id, m_repo);
        // QCoro::waitFor has no time limit here and would hang along with a blocked checkpoint; a
        // limited wait makes it a failed test.
        QVERIFY(EventWait::until([&] { return id.has_value(); }, EventWait::defaultTimeoutMs));
        QVERIFY(*id);
        // Neither side reads .git/index: rev-parse only looks up the commit, and freshTree()
        // brings its own index.
        QCOMPARE(must(m_repo, {u"rev-parse"_s, **id + u"^{tree}"_s}), freshTree(m_repo));
        QVERIFY(temporaryIndexes().isEmpty());
    }

    void restoreRefusesWhatIsNoCheckpoint_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("messagePart");
        // Forty hex digits have the form of a commit id, so this one is looked up and not found.
        // The other rows already fail on their form.
        QTest::newRow("unknown commit") << QString(40, u'a') << "unknown revision";
        // Passed on to git, this would be taken for an option and not for a revision.
        QTest::newRow("option") << "--hard" << "is not a checkpoint";
        // A revision git could well resolve, but only a full id is accepted.
        QTest::newRow("revision expression") << "HEAD~1" << "is not a checkpoint";
        QTest::newRow("short id") << "abc1234" << "is not a checkpoint";
        // Hex digits throughout, but one too many: the length has to match exactly, not just the
        // first 40.
        QTest::newRow("41 characters") << QString(41, u'b') << "is not a checkpoint";
    }

    void restoreRefusesWhatIsNoCheckpoint()
    {
        QFETCH(QString, id);
        QFETCH(QString, messagePart);
        write(path("a.txt"), "edited\n");
        write(path("untracked.txt"), "u\n");
        // Taken after the two writes, so the edit and the untracked file are part of what has to
        // survive.
        const QStringList before = observableState();
        const std::optional<QString> error = failureOf(Git::restore(m_repo, id));
        QVERIFY(error);
        QVERIFY2(error->contains(messagePart), qPrintable(*error));
        // The message carries no white space around it, such as the line feed that ends git's own
        // error output.
        QCOMPARE(*error, error->trimmed());
        // The refusal has to come before anything is reset or removed: the edit to a.txt shows in
        // the status and the diff, and the untracked file must still be there.
        QCOMPARE(observableState(), before);
        QVERIFY(QFile::exists(path("untracked.txt")));
    }
};

QM_TEST(CheckpointsTest)
#include "checkpoints.moc"
