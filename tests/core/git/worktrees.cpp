/*
 * Takes a worktree through its life with real git: creating it from a base branch, hiding the
 * context folder, copying ignored files into it, committing, pushing, discarding and removing it.
 * init makes a new repository with a bare origin beside it for each test, and the tests put their
 * worktrees and target folders next to those. Results are checked against git and the file system
 * as well as the returned value. The two pattern tests are the exception: they call plain
 * functions on text and need no repository content.
 */
#include "TestRegistry.h"

#include "GitFixture.h"
#include "core/git/Git.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace GitFixture;
using namespace Qt::StringLiterals;

// Two path helpers keep places apart: root() names something beside the repository, path()
// something inside it.
class WorktreesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_root;
    // Path of the main working tree, below m_root and replaced along with it by init.
    QString m_repo;

    QString root(const QString& name) const { return m_root->path() + u'/' + name; }
    QString path(const QString& name) const { return m_repo + u'/' + name; }

    // The @{upstream} form resolves only for a branch with tracking set up, so a failing exit
    // simply means "no". That is why run is used and not must.
    bool hasUpstream(const QString& branch) const
    {
        return run(m_repo, {u"rev-parse"_s, u"--abbrev-ref"_s, branch + u"@{upstream}"_s}).status == 0;
    }

private slots:
    void initTestCase() { configureHome(); }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_repo = makeRepo(m_root->path());
    }

    void addWorktreeStartsFromOriginBase()
    {
        // Someone else pushes to main; the local main does not have it yet.
        must(m_root->path(), {u"clone"_s, u"-q"_s, root(u"origin.git"_s), root(u"other"_s)});
        write(root(u"other/theirs.txt"_s), "theirs\n");
        commitAll(root(u"other"_s), u"theirs"_s);
        must(root(u"other"_s), {u"push"_s, u"-q"_s, u"origin"_s, u"main"_s});
        // This commit is on origin but was never fetched into m_repo, so addWorktree has to fetch
        // before it branches.
        const QString theirs = must(root(u"other"_s), {u"rev-parse"_s, u"HEAD"_s});

        // Neither workspaces nor workspaces/repo exists yet; addWorktree makes the parents.
        const QString wt = root(u"workspaces/repo/feature"_s);
        QCOMPARE(failureOf(Git::addWorktree(m_repo, wt, u"quillmere/feature"_s, u"main"_s)), std::nullopt);
        QCOMPARE(must(wt, {u"rev-parse"_s, u"HEAD"_s}), theirs);
        QCOMPARE(must(wt, {u"symbolic-ref"_s, u"--short"_s, u"HEAD"_s}), u"quillmere/feature"_s);
        // By default git sets up tracking when a branch starts from a remote one. The new branch
        // would then follow origin/main, so it must have no upstream.
        QVERIFY(!hasUpstream(u"quillmere/feature"_s));
        QVERIFY(QFileInfo::exists(wt + u"/theirs.txt"_s));
    }

    void addWorktreeStartsFromLocalBaseWithoutRemote()
    {
        must(m_repo, {u"remote"_s, u"remove"_s, u"origin"_s});
        must(m_repo, {u"switch"_s, u"-qc"_s, u"dev"_s});
        write(path(u"dev.txt"_s), "dev\n");
        commitAll(m_repo, u"dev"_s);
        const QString dev = must(m_repo, {u"rev-parse"_s, u"HEAD"_s});
        // Back on main, so HEAD and dev differ and the worktree's commit can only come from the
        // base argument.
        must(m_repo, {u"switch"_s, u"-q"_s, u"main"_s});

        const QString wt = root(u"ws/one"_s);
        QCOMPARE(failureOf(Git::addWorktree(m_repo, wt, u"quillmere/one"_s, u"dev"_s)), std::nullopt);
        QCOMPARE(must(wt, {u"rev-parse"_s, u"HEAD"_s}), dev);
        QVERIFY(!hasUpstream(u"quillmere/one"_s));
    }

    void addWorktreeRefusals_data()
    {
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("branch exists") << "main" << "main" << "already exists";
        // Passed on to git, either of these names would act as an option, so branch and base are
        // both checked.
        QTest::newRow("branch looks like an option") << "--detach" << "main" << "not a valid branch name";
        QTest::newRow("base looks like an option") << "quillmere/x" << "-q" << "not a valid branch name";
    }

    void addWorktreeRefusals()
    {
        QFETCH(QString, branch);
        QFETCH(QString, base);
        QFETCH(QString, messagePart);
        const QString wt = root(u"ws/refused"_s);
        const std::optional<QString> error = failureOf(Git::addWorktree(m_repo, wt, branch, base));
        QVERIFY(error);
        QVERIFY2(error->contains(messagePart), qPrintable(*error));
        QVERIFY(!QFileInfo::exists(wt));
        // The porcelain list has one "worktree " line per tree, so 1 means that only the main one
        // is registered.
        QCOMPARE(must(m_repo, {u"worktree"_s, u"list"_s, u"--porcelain"_s}).count(u"worktree "_s), 1);
        // Matters for the row whose base is refused: its branch name is valid, yet the branch must
        // not be left behind.
        QCOMPARE(must(m_repo, {u"branch"_s, u"--list"_s, u"quillmere/x"_s}), QString());
    }

    void addWorktreeReportsAParentThatCannotBeMade()
    {
        // A file stands where a folder is needed, so plain/repo cannot be created.
        write(root(u"plain"_s), "a file, not a folder\n");
        const std::optional<QString> error
            = failureOf(Git::addWorktree(m_repo, root(u"plain/repo/ws"_s), u"quillmere/y"_s, u"main"_s));
        QVERIFY(error);
        // The message names the parent, plain/repo, and not the worktree path that was asked for.
        QVERIFY2(error->startsWith(u"Couldn't create the folder “"_s + root(u"plain/repo"_s)),
                 qPrintable(*error));
        // The failure must not leave a branch without a worktree.
        QCOMPARE(must(m_repo, {u"branch"_s, u"--list"_s, u"quillmere/y"_s}), QString());
    }

    void excludeContextFolder_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("fromWorktree");
        // A null "before" stands for a repository without an info folder.
        QTest::newRow("no info folder") << QByteArray() << QByteArray(".context/\n") << false;
        // The missing line feed has to be added first, or the two patterns would run together as
        // "*.tmp.context/".
        QTest::newRow("no final line feed") << QByteArray("*.tmp") << QByteArray("*.tmp\n.context/\n") << false;
        QTest::newRow("already there") << QByteArray("# x\n.context/\n*.o\n") << QByteArray("# x\n.context/\n*.o\n") << false;
        // Only the exact line with the slash counts as present, so it is appended even though the
        // line before already covers the folder.
        QTest::newRow("without slash") << QByteArray(".context\n") << QByteArray(".context\n.context/\n") << false;
        // Worktrees share the main repository's info/exclude, so a call from one must change that
        // file.
        QTest::newRow("from a worktree") << QByteArray("*.tmp\n") << QByteArray("*.tmp\n.context/\n") << true;
    }

    void excludeContextFolder()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(bool, fromWorktree);
        const QString exclude = path(u".git/info/exclude"_s);
        if (before.isNull())
            QVERIFY(QDir(path(u".git/info"_s)).removeRecursively());
        else
            write(exclude, before);
        QString dir = m_repo;
        if (fromWorktree) {
            dir = root(u"ws/wt"_s);
            must(m_repo, {u"worktree"_s, u"add"_s, u"-q"_s, u"-b"_s, u"wt"_s, dir});
        }
        QCoro::waitFor(Git::excludeContextFolder(dir));
        QCOMPARE(read(exclude), after);
        // A second call must find its own line and add nothing.
        QCoro::waitFor(Git::excludeContextFolder(dir));
        QCOMPARE(read(exclude), after);

        // Shows that git honours the rule: the new file under .context does not appear in the
        // status.
        write(path(u".context/attachments/a.png"_s), "png");
        QCOMPARE(run(m_repo, {u"status"_s, u"--porcelain"_s}).out, QString());
    }

    void copyIgnoredFilesWithDefaults()
    {
        write(path(u".gitignore"_s), ".env*\n*.env\nnode_modules/\n");
        write(path(u"tracked.env"_s), "tracked\n");
        // tracked.env matches the ignore rules, so -f is needed to add it. Once tracked it is not
        // an ignored file, and the copy must leave it out although its name fits "*.env".
        must(m_repo, {u"add"_s, u"-f"_s, u".gitignore"_s, u"tracked.env"_s});
        must(m_repo, {u"commit"_s, u"-qm"_s, u"ignores"_s});
        write(path(u".env"_s), "SECRET=1\n");
        // Owner read and write plus group read is 0640, the mode expected on the copy below.
        QFile::setPermissions(path(u".env"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        const QDateTime old = QDateTime::fromSecsSinceEpoch(1'600'000'000);
        {
            // Setting the time needs an open file; the block closes it again before anything is
            // copied.
            QFile f(path(u".env"_s));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        write(path(u".env.local"_s), "LOCAL=1\n");
        write(path(u"sub/.env"_s), "SUB=1\n");
        write(path(u"é.env"_s), "E=1\n");
        write(path(u"node_modules/pkg/.env"_s), "DEP=1\n");
        write(path(u"notes.txt.bak"_s), "not matched\n");
        // The link's target is relative, so a copy of the link points at the .env.local beside the
        // copy.
        QVERIFY(QFile::link(u".env.local"_s, path(u"link.env"_s)));

        const QString dst = root(u"dst"_s);
        // Already in the target folder, so it must be neither overwritten nor reported as copied.
        write(dst + u"/.env.local"_s, "mine\n");

        const QStringList copied = QCoro::waitFor(Git::copyIgnoredFiles(m_repo, dst));
        // The list is sorted and holds only what was copied. The name é.env comes through plain,
        // where git's default listing would quote and escape it. The file in node_modules is left
        // out although it is called .env.
        QCOMPARE(copied, QStringList({u".env"_s, u"link.env"_s, u"sub/.env"_s, u"é.env"_s}));
        QCOMPARE(read(dst + u"/.env.local"_s), QByteArray("mine\n"));
        QCOMPARE(read(dst + u"/sub/.env"_s), QByteArray("SUB=1\n"));
        QCOMPARE(read(dst + u"/é.env"_s), QByteArray("E=1\n"));
        QVERIFY(!QFileInfo::exists(dst + u"/node_modules"_s));
        QVERIFY(!QFileInfo::exists(dst + u"/tracked.env"_s));

        const QFileInfo env(dst + u"/.env"_s);
        QCOMPARE(env.lastModified(), old);
        // lstat does not follow links, so the mode belongs to the copied entry itself. The mask
        // drops the file type bits and keeps the permissions.
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(dst + u"/.env"_s).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0640));
        QVERIFY(QFileInfo(dst + u"/link.env"_s).isSymLink());
        // Resolved from the copied link, so the path lies in the target folder and not in the
        // repository.
        QCOMPARE(QFile::symLinkTarget(dst + u"/link.env"_s), dst + u"/.env.local"_s);

        // A second run finds everything in place and overwrites nothing.
        write(path(u".env"_s), "CHANGED=1\n");
        QCOMPARE(QCoro::waitFor(Git::copyIgnoredFiles(m_repo, dst)), QStringList());
        // The source now says CHANGED=1, so the old text proves that the existing copy was kept.
        QCOMPARE(read(dst + u"/.env"_s), QByteArray("SECRET=1\n"));
    }

    void copyIgnoredFilesWithWorktreeInclude()
    {
        write(path(u".gitignore"_s), ".env\nconfig/*.json\n*.pem\n");
        commitAll(m_repo, u"ignores"_s);
        // Written after the commit and left untracked, so it is read from the working tree. Its
        // comment, blank line, CRLF endings and stray spaces must not end up in the patterns.
        write(path(u".worktreeinclude"_s), "# what new workspaces need\r\n\r\nconfig/*.json\r\n  *.pem\t\r\n");
        write(path(u".env"_s), "A=1\n");
        write(path(u"config/app.json"_s), "{}\n");
        write(path(u"keys/deep/server.pem"_s), "pem\n");
        const QString dst = root(u"dst"_s);
        // "*.pem" has no slash and still finds the file two folders down.
        QCOMPARE(QCoro::waitFor(Git::copyIgnoredFiles(m_repo, dst)),
                 QStringList({u"config/app.json"_s, u"keys/deep/server.pem"_s}));
        // .env is ignored and among the default patterns, but an include file replaces the
        // defaults and does not add to them.
        QVERIFY(!QFileInfo::exists(dst + u"/.env"_s));
    }

    void copyIgnoredFilesNeverWritesThroughALinkedFolder_data()
    {
        // Where a fork's branch tracks a link, the user's main tree has a real folder with
        // an ignored secret in it. %OUT% is a folder outside the worktree.
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("target");
        // A data function runs before init has made the folder, so a placeholder stands in for the
        // path until the test runs.
        QTest::newRow("to a folder outside") << u"config"_s << u"%OUT%"_s;
        // Relative to app, this leads to the worktree's own tracked folder: a link that stays
        // inside is not written through either.
        QTest::newRow("deeper, into a tracked folder") << u"app/config"_s << u"../tracked"_s;
    }

    void copyIgnoredFilesNeverWritesThroughALinkedFolder()
    {
        QFETCH(QString, link);
        QFETCH(QString, target);
        const QString outside = root(u"outside"_s);
        QDir().mkpath(outside);
        write(path(u".gitignore"_s), ".env\n");
        write(path(u"tracked/keep.txt"_s), "kept\n");
        commitAll(m_repo, u"ignores"_s);
        must(m_repo, {u"switch"_s, u"-qc"_s, u"fork"_s});
        // For app/config this creates app; for config the parent is the repository itself.
        QDir().mkpath(QFileInfo(path(link)).path());
        QVERIFY(QFile::link(target.replace(u"%OUT%"_s, outside), path(link)));
        commitAll(m_repo, u"a linked folder"_s);
        // Switching back takes the link out of the main tree. Only then can the next write create
        // a real folder of that name; with the link still there, the file would land in its
        // target.
        must(m_repo, {u"switch"_s, u"-q"_s, u"main"_s});
        write(path(link + u"/.env"_s), "SECRET=1\n");
        // A plain ignored file at the top, to show that the linked folder does not stop the rest
        // of the copy.
        write(path(u".env"_s), "TOP=1\n");

        const QString wt = root(u"ws/fork"_s);
        must(m_repo, {u"worktree"_s, u"add"_s, u"-q"_s, wt, u"fork"_s});
        // Makes sure that the checkout really has a link, without which the checks below would
        // prove nothing.
        QVERIFY(QFileInfo(wt + u'/' + link).isSymLink());
        // The file behind the link is skipped without an error and is not in the list.
        QCOMPARE(QCoro::waitFor(Git::copyIgnoredFiles(m_repo, wt)), QStringList{u".env"_s});
        QVERIFY(QDir(outside).isEmpty());
        QVERIFY(!QFileInfo::exists(wt + u"/tracked/.env"_s));
        QCOMPARE(read(wt + u"/.env"_s), QByteArray("TOP=1\n"));
    }

    void worktreeIncludePatterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("patterns");
        const QStringList defaults{u".env"_s, u".env.*"_s, u"*.env"_s};
        QTest::newRow("no file") << QString() << defaults;
        // A file with no pattern in it behaves like no file at all.
        QTest::newRow("comments and blank lines") << "# only\n\n   \n#.env\n" << defaults;
        QTest::newRow("trimmed, order kept") << u"  b/*.json \n\ta.txt\n"_s << QStringList{u"b/*.json"_s, u"a.txt"_s};
        QTest::newRow("CRLF") << u"x.key\r\n# c\r\n"_s << QStringList{u"x.key"_s};
    }

    void worktreeIncludePatterns()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, patterns);
        // A null text stands for a missing file and becomes an empty optional, which is not the
        // same as an empty file.
        const std::optional<QString> file = text.isNull() ? std::nullopt : std::optional<QString>(text);
        QCOMPARE(Git::worktreeIncludePatterns(file), patterns);
    }

    void matchesWorktreeInclude_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("matches");
        QTest::newRow("folder and extension") << "config/*.json" << "config/app.json" << true;
        // A pattern with a folder in it is held against the whole path, so the extension alone is
        // not enough.
        QTest::newRow("folder and extension, other folder") << "config/*.json" << "other/app.json" << false;
        QTest::newRow("extension anywhere") << "*.json" << "a/b/c.json" << true;
        QTest::newRow("file name in a subfolder") << ".env" << "deep/sub/.env" << true;
        // Differs from .gitignore, where a single star stops at a slash.
        QTest::newRow("star crosses folders") << "a*z" << "a/b/z" << true;
        QTest::newRow("bracket class") << "[ab].env" << "b.env" << true;
        // The pattern wants a second dot after "env", and ".envrc" has none.
        QTest::newRow("no match") << ".env.*" << ".envrc" << false;
    }

    void matchesWorktreeInclude()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, path);
        QFETCH(bool, matches);
        QCOMPARE(Git::matchesWorktreeInclude(path, {pattern}), matches);
    }

    void removeWorktree()
    {
        const QString kept = root(u"ws/kept"_s);
        const QString gone = root(u"ws/gone"_s);
        must(m_repo, {u"worktree"_s, u"add"_s, u"-q"_s, u"-b"_s, u"kept"_s, kept});
        must(m_repo, {u"worktree"_s, u"add"_s, u"-q"_s, u"-b"_s, u"gone"_s, gone});
        // git refuses to remove a worktree with untracked files unless forced, so this covers
        // removal despite leftover work.
        write(kept + u"/dirty.txt"_s, "uncommitted\n");

        // Deleting the folder by hand leaves git's record of the worktree behind; removeWorktree
        // must still succeed and clear it.
        QVERIFY(QDir(gone).removeRecursively());
        QCOMPARE(failureOf(Git::removeWorktree(m_repo, gone)), std::nullopt);
        QCOMPARE(failureOf(Git::removeWorktree(m_repo, kept)), std::nullopt);
        QVERIFY(!QFileInfo::exists(kept));
        // Only the main tree remains. In the branch list checked next, git indents each name by
        // two spaces and trimming the whole output removes just the first indent, hence "gone\n
        // kept".
        QCOMPARE(must(m_repo, {u"worktree"_s, u"list"_s, u"--porcelain"_s}).count(u"worktree "_s), 1);
        // The branches stay.
        QCOMPARE(must(m_repo, {u"branch"_s, u"--list"_s, u"kept"_s, u"gone"_s}), u"gone\n  kept"_s);

        // A folder that is no worktree survives the failed removal: git's words.
        const QString stranger = root(u"ws/stranger"_s);
        QDir().mkpath(stranger);
        const std::optional<QString> error = failureOf(Git::removeWorktree(m_repo, stranger));
        QVERIFY(error);
        QVERIFY2(error->contains(u"is not a working tree"_s), qPrintable(*error));
    }

    void commitPushAndDiscard()
    {
        write(path(u".gitignore"_s), "*.log\n");
        commitAll(m_repo, u"ignore logs"_s);
        must(m_repo, {u"switch"_s, u"-qc"_s, u"quillmere/ship"_s});
        write(path(u"feature.txt"_s), "feature\n");
        write(path(u"README.md"_s), "changed\n");

        // Git::commitAll is the code under test; the unqualified commitAll above is the fixture's
        // helper for setting things up.
        QCOMPARE(failureOf(Git::commitAll(m_repo, u"Ship it"_s)), std::nullopt);
        QCOMPARE(must(m_repo, {u"log"_s, u"-1"_s, u"--format=%s"_s}), u"Ship it"_s);
        QCOMPARE(run(m_repo, {u"status"_s, u"--porcelain"_s}).out, QString());
        // Here a clean tree is an error, unlike in commitAllAndPush, which goes on without a
        // commit.
        QCOMPARE(failureOf(Git::commitAll(m_repo, u"Nothing"_s)), std::optional<QString>(u"git commit failed"_s));

        QCOMPARE(failureOf(Git::push(m_repo, u"quillmere/ship"_s)), std::nullopt);
        QCOMPARE(must(root(u"origin.git"_s), {u"rev-parse"_s, u"quillmere/ship"_s}), must(m_repo, {u"rev-parse"_s, u"HEAD"_s}));
        // Pushing also sets the upstream, which a branch made by addWorktree does not have at
        // first.
        QVERIFY(hasUpstream(u"quillmere/ship"_s));

        // One case each: a tracked edit, an untracked file in new folders and an ignored file.
        // Discarding restores the first, removes the second with its folders and keeps the third.
        write(path(u"README.md"_s), "edited again\n");
        write(path(u"scratch/deep/new.txt"_s), "new\n");
        write(path(u"keep.log"_s), "log\n");
        QCOMPARE(failureOf(Git::discardAll(m_repo)), std::nullopt);
        QCOMPARE(read(path(u"README.md"_s)), QByteArray("changed\n"));
        QVERIFY(!QFileInfo::exists(path(u"scratch"_s)));
        QCOMPARE(read(path(u"keep.log"_s)), QByteArray("log\n"));
        // Discarding goes back to the last commit and not past it.
        QCOMPARE(must(m_repo, {u"log"_s, u"-1"_s, u"--format=%s"_s}), u"Ship it"_s);
    }
};

QM_TEST(WorktreesTest)
#include "worktrees.moc"
