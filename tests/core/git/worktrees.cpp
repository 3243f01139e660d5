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

using namespace GitFixture;
using namespace Qt::StringLiterals;

class WorktreesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_repo;

    QString root(const QString& name) const { return m_root->path() + u'/' + name; }
    QString path(const QString& name) const { return m_repo + u'/' + name; }

    bool hasUpstream(const QString& branch) const
    {
        return run(m_repo, {"rev-parse", "--abbrev-ref", branch + "@{upstream}"}).status == 0;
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
        must(m_root->path(), {"clone", "-q", root("origin.git"), root("other")});
        write(root("other/theirs.txt"), "theirs\n");
        commitAll(root("other"), "theirs");
        must(root("other"), {"push", "-q", "origin", "main"});
        const QString theirs = must(root("other"), {"rev-parse", "HEAD"});

        const QString wt = root("workspaces/repo/feature");
        QCOMPARE(failureOf(Git::addWorktree(m_repo, wt, "quillmere/feature", "main")), std::nullopt);
        QCOMPARE(must(wt, {"rev-parse", "HEAD"}), theirs);
        QCOMPARE(must(wt, {"symbolic-ref", "--short", "HEAD"}), QStringLiteral("quillmere/feature"));
        QVERIFY(!hasUpstream("quillmere/feature"));
        QVERIFY(QFileInfo::exists(wt + "/theirs.txt"));
    }

    void addWorktreeStartsFromLocalBaseWithoutRemote()
    {
        must(m_repo, {"remote", "remove", "origin"});
        must(m_repo, {"switch", "-qc", "dev"});
        write(path("dev.txt"), "dev\n");
        commitAll(m_repo, "dev");
        const QString dev = must(m_repo, {"rev-parse", "HEAD"});
        must(m_repo, {"switch", "-q", "main"});

        const QString wt = root("ws/one");
        QCOMPARE(failureOf(Git::addWorktree(m_repo, wt, "quillmere/one", "dev")), std::nullopt);
        QCOMPARE(must(wt, {"rev-parse", "HEAD"}), dev);
        QVERIFY(!hasUpstream("quillmere/one"));
    }

    void addWorktreeRefusals_data()
    {
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("branch exists") << "main" << "main" << "already exists";
        QTest::newRow("branch looks like an option") << "--detach" << "main" << "not a valid branch name";
        QTest::newRow("base looks like an option") << "quillmere/x" << "-q" << "not a valid branch name";
    }

    void addWorktreeRefusals()
    {
        QFETCH(QString, branch);
        QFETCH(QString, base);
        QFETCH(QString, messagePart);
        const QString wt = root("ws/refused");
        const std::optional<QString> error = failureOf(Git::addWorktree(m_repo, wt, branch, base));
        QVERIFY(error);
        QVERIFY2(error->contains(messagePart), qPrintable(*error));
        QVERIFY(!QFileInfo::exists(wt));
        QCOMPARE(must(m_repo, {"worktree", "list", "--porcelain"}).count(QStringLiteral("worktree ")), 1);
        QCOMPARE(must(m_repo, {"branch", "--list", "quillmere/x"}), QString());
    }

    void addWorktreeReportsAParentThatCannotBeMade()
    {
        write(root("plain"), "a file, not a folder\n");
        const std::optional<QString> error
            = failureOf(Git::addWorktree(m_repo, root("plain/repo/ws"), "quillmere/y", "main"));
        QVERIFY(error);
        QVERIFY2(error->startsWith(QStringLiteral("Couldn't create the folder “") + root("plain/repo")),
                 qPrintable(*error));
        QCOMPARE(must(m_repo, {"branch", "--list", "quillmere/y"}), QString());
    }

    void excludeContextFolder_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("fromWorktree");
        // A null "before" stands for a repository without an info folder.
        QTest::newRow("no info folder") << QByteArray() << QByteArray(".context/\n") << false;
        QTest::newRow("no final line feed") << QByteArray("*.tmp") << QByteArray("*.tmp\n.context/\n") << false;
        QTest::newRow("already there") << QByteArray("# x\n.context/\n*.o\n") << QByteArray("# x\n.context/\n*.o\n") << false;
        QTest::newRow("without slash") << QByteArray(".context\n") << QByteArray(".context\n.context/\n") << false;
        QTest::newRow("from a worktree") << QByteArray("*.tmp\n") << QByteArray("*.tmp\n.context/\n") << true;
    }

    void excludeContextFolder()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(bool, fromWorktree);
        const QString exclude = path(".git/info/exclude");
        if (before.isNull())
            QVERIFY(QDir(path(".git/info")).removeRecursively());
        else
            write(exclude, before);
        QString dir = m_repo;
        if (fromWorktree) {
            dir = root("ws/wt");
            must(m_repo, {"worktree", "add", "-q", "-b", "wt", dir});
        }
        QCoro::waitFor(Git::excludeContextFolder(dir));
        QCOMPARE(read(exclude), after);
        QCoro::waitFor(Git::excludeContextFolder(dir));
        QCOMPARE(read(exclude), after);

        write(path(".context/attachments/a.png"), "png");
        QCOMPARE(run(m_repo, {"status", "--porcelain"}).out, QString());
    }

    void copyIgnoredFilesWithDefaults()
    {
        write(path(".gitignore"), ".env*\n*.env\nnode_modules/\n");
        write(path("tracked.env"), "tracked\n");
        must(m_repo, {"add", "-f", ".gitignore", "tracked.env"});
        must(m_repo, {"commit", "-qm", "ignores"});
        write(path(".env"), "SECRET=1\n");
        QFile::setPermissions(path(".env"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        const QDateTime old = QDateTime::fromSecsSinceEpoch(1'600'000'000);
        {
            QFile f(path(".env"));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        write(path(".env.local"), "LOCAL=1\n");
        write(path("sub/.env"), "SUB=1\n");
        write(path("é.env"), "E=1\n");
        write(path("node_modules/pkg/.env"), "DEP=1\n");
        write(path("notes.txt.bak"), "not matched\n");
        QVERIFY(QFile::link(".env.local", path("link.env")));

        const QString dst = root("dst");
        write(dst + "/.env.local", "mine\n");

        const QStringList copied = QCoro::waitFor(Git::copyIgnoredFiles(m_repo, dst));
        QCOMPARE(copied, QStringList({".env", "link.env", "sub/.env", "é.env"}));
        QCOMPARE(read(dst + "/.env.local"), QByteArray("mine\n"));
        QCOMPARE(read(dst + "/sub/.env"), QByteArray("SUB=1\n"));
        QCOMPARE(read(dst + "/é.env"), QByteArray("E=1\n"));
        QVERIFY(!QFileInfo::exists(dst + "/node_modules"));
        QVERIFY(!QFileInfo::exists(dst + "/tracked.env"));

        const QFileInfo env(dst + "/.env");
        QCOMPARE(env.lastModified(), old);
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(dst + "/.env").constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0640));
        QVERIFY(QFileInfo(dst + "/link.env").isSymLink());
        QCOMPARE(QFile::symLinkTarget(dst + "/link.env"), dst + "/.env.local");

        // A second run finds everything in place and overwrites nothing.
        write(path(".env"), "CHANGED=1\n");
        QCOMPARE(QCoro::waitFor(Git::copyIgnoredFiles(m_repo, dst)), QStringList());
        QCOMPARE(read(dst + "/.env"), QByteArray("SECRET=1\n"));
    }

    void copyIgnoredFilesWithWorktreeInclude()
    {
        write(path(".gitignore"), ".env\nconfig/*.json\n*.pem\n");
        commitAll(m_repo, "ignores");
        write(path(".worktreeinclude"), "# what new workspaces need\r\n\r\nconfig/*.json\r\n  *.pem\t\r\n");
        write(path(".env"), "A=1\n");
        write(path("config/app.json"), "{}\n");
        write(path("keys/deep/server.pem"), "pem\n");
        const QString dst = root("dst");
        QCOMPARE(QCoro::waitFor(Git::copyIgnoredFiles(m_repo, dst)),
                 QStringList({"config/app.json", "keys/deep/server.pem"}));
        QVERIFY(!QFileInfo::exists(dst + "/.env"));
    }

    void copyIgnoredFilesNeverWritesThroughALinkedFolder_data()
    {
        // Where a fork's branch tracks a link, the user's main tree has a real folder with
        // an ignored secret in it. %OUT% is a folder outside the worktree.
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("target");
        QTest::newRow("to a folder outside") << u"config"_s << u"%OUT%"_s;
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
        QDir().mkpath(QFileInfo(path(link)).path());
        QVERIFY(QFile::link(target.replace(u"%OUT%"_s, outside), path(link)));
        commitAll(m_repo, u"a linked folder"_s);
        must(m_repo, {u"switch"_s, u"-q"_s, u"main"_s});
        write(path(link + u"/.env"_s), "SECRET=1\n");
        write(path(u".env"_s), "TOP=1\n");

        const QString wt = root(u"ws/fork"_s);
        must(m_repo, {u"worktree"_s, u"add"_s, u"-q"_s, wt, u"fork"_s});
        QVERIFY(QFileInfo(wt + u'/' + link).isSymLink());
        QCOMPARE(QCoro::waitFor(Git::copyIgnoredFiles(m_repo, wt)), QStringList{u".env"_s});
        QVERIFY(QDir(outside).isEmpty());
        QVERIFY(!QFileInfo::exists(wt + u"/tracked/.env"_s));
        QCOMPARE(read(wt + u"/.env"_s), QByteArray("TOP=1\n"));
    }

    void worktreeIncludePatterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("patterns");
        const QStringList defaults{".env", ".env.*", "*.env"};
        QTest::newRow("no file") << QString() << defaults;
        QTest::newRow("comments and blank lines") << "# only\n\n   \n#.env\n" << defaults;
        QTest::newRow("trimmed, order kept") << "  b/*.json \n\ta.txt\n" << QStringList{"b/*.json", "a.txt"};
        QTest::newRow("CRLF") << "x.key\r\n# c\r\n" << QStringList{"x.key"};
    }

    void worktreeIncludePatterns()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, patterns);
        const std::optional<QString> file = text.isNull() ? std::nullopt : std::optional<QString>(text);
        QCOMPARE(Git::worktreeIncludePatterns(file), patterns);
    }

    void matchesWorktreeInclude_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("matches");
        QTest::newRow("folder and extension") << "config/*.json" << "config/app.json" << true;
        QTest::newRow("folder and extension, other folder") << "config/*.json" << "other/app.json" << false;
        QTest::newRow("extension anywhere") << "*.json" << "a/b/c.json" << true;
        QTest::newRow("file name in a subfolder") << ".env" << "deep/sub/.env" << true;
        QTest::newRow("star crosses folders") << "a*z" << "a/b/z" << true;
        QTest::newRow("bracket class") << "[ab].env" << "b.env" << true;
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
        const QString kept = root("ws/kept");
        const QString gone = root("ws/gone");
        must(m_repo, {"worktree", "add", "-q", "-b", "kept", kept});
        must(m_repo, {"worktree", "add", "-q", "-b", "gone", gone});
        write(kept + "/dirty.txt", "uncommitted\n");

        QVERIFY(QDir(gone).removeRecursively());
        QCOMPARE(failureOf(Git::removeWorktree(m_repo, gone)), std::nullopt);
        QCOMPARE(failureOf(Git::removeWorktree(m_repo, kept)), std::nullopt);
        QVERIFY(!QFileInfo::exists(kept));
        QCOMPARE(must(m_repo, {"worktree", "list", "--porcelain"}).count(QStringLiteral("worktree ")), 1);
        // The branches stay.
        QCOMPARE(must(m_repo, {"branch", "--list", "kept", "gone"}), QStringLiteral("gone\n  kept"));

        // A folder that is no worktree survives the failed removal: git's words.
        const QString stranger = root("ws/stranger");
        QDir().mkpath(stranger);
        const std::optional<QString> error = failureOf(Git::removeWorktree(m_repo, stranger));
        QVERIFY(error);
        QVERIFY2(error->contains(QStringLiteral("is not a working tree")), qPrintable(*error));
    }

    void commitPushAndDiscard()
    {
        write(path(".gitignore"), "*.log\n");
        commitAll(m_repo, "ignore logs");
        must(m_repo, {"switch", "-qc", "quillmere/ship"});
        write(path("feature.txt"), "feature\n");
        write(path("README.md"), "changed\n");

        QCOMPARE(failureOf(Git::commitAll(m_repo, "Ship it")), std::nullopt);
        QCOMPARE(must(m_repo, {"log", "-1", "--format=%s"}), QStringLiteral("Ship it"));
        QCOMPARE(run(m_repo, {"status", "--porcelain"}).out, QString());
        QCOMPARE(failureOf(Git::commitAll(m_repo, "Nothing")), std::optional<QString>("git commit failed"));

        QCOMPARE(failureOf(Git::push(m_repo, "quillmere/ship")), std::nullopt);
        QCOMPARE(must(root("origin.git"), {"rev-parse", "quillmere/ship"}), must(m_repo, {"rev-parse", "HEAD"}));
        QVERIFY(hasUpstream("quillmere/ship"));

        write(path("README.md"), "edited again\n");
        write(path("scratch/deep/new.txt"), "new\n");
        write(path("keep.log"), "log\n");
        QCOMPARE(failureOf(Git::discardAll(m_repo)), std::nullopt);
        QCOMPARE(read(path("README.md")), QByteArray("changed\n"));
        QVERIFY(!QFileInfo::exists(path("scratch")));
        QCOMPARE(read(path("keep.log")), QByteArray("log\n"));
        QCOMPARE(must(m_repo, {"log", "-1", "--format=%s"}), QStringLiteral("Ship it"));
    }
};

QM_TEST(WorktreesTest)
#include "worktrees.moc"
