/*
 * Builds throwaway repositories with real git and checks what GitIndex makes of their files. One
 * test feeds raw index bytes to anyAssumedUnchanged, which answers true, false or nothing; the
 * other compares gitFolder with git's own answer. The index rows pass through indexAfter, which
 * commits three files, runs the row's shell script and returns the index as git left it. init must
 * run first, because the repositories live below m_root.
 */
#include "TestRegistry.h"

#include "GitFixture.h"
#include "core/git/GitIndex.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace GitFixture;

// Git's own files as the checkpoint reads them, made by real git.
class GitIndexTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_root;

    // A repository of a few files set up by `script`, and its index's bytes.
    QByteArray indexAfter(const QString& script, const QStringList& initArguments = {})
    {
        const QString repo = m_root->path() + u"/repo"_s;
        QDir().mkpath(repo + u"/src/deep"_s);
        must(repo, QStringList{u"init"_s, u"-q"_s} + initArguments);
        write(repo + u"/a.txt"_s, "a\n");
        // The path is 9 + 200 + 4 = 213 characters long and sorts after src/b.txt, so the reader
        // also meets an entry of unusual length.
        write(repo + u"/src/deep/"_s + QString(200, u'n') + u".txt"_s, "long name\n");
        write(repo + u"/src/b.txt"_s, "b\n");
        commitAll(repo, u"initial"_s);
        QProcess sh;
        sh.setWorkingDirectory(repo);
        // With -e a failing command ends the script, so a broken setup aborts here instead of
        // handing over a misleading index.
        sh.start(u"/bin/sh"_s, {u"-ec"_s, script});
        if (!sh.waitForFinished(-1) || sh.exitCode() != 0)
            qFatal("%s", sh.readAllStandardError().constData());
        // git may answer with a path relative to the repository; absoluteFilePath resolves that
        // and leaves an absolute one alone.
        return read(QDir(repo).absoluteFilePath(must(repo, {u"rev-parse"_s, u"--git-path"_s, u"index"_s})));
    }

private slots:
    void initTestCase() { configureHome(); }
    void init() { m_root = std::make_unique<QTemporaryDir>(); }

    void anyAssumedUnchanged_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("init");
        QTest::addColumn<std::optional<bool>>("assumed");
        // Starts with "&&", so it needs a command before it. Rows with nothing else to do put
        // "true" there.
        const QString assume = u" && git update-index --assume-unchanged src/b.txt"_s;
        const QStringList sha1;
        QTest::newRow("version 2") << u"true"_s << sha1 << std::optional(false);
        QTest::newRow("version 2, assumed") << u"true"_s + assume << sha1 << std::optional(true);
        // Intent to add is an extended flag, which makes git write version 3.
        QTest::newRow("version 3 (intent to add)") << u"echo n > n.txt && git add -N n.txt"_s << sha1
                                                   << std::optional(false);
        QTest::newRow("version 3, assumed") << u"echo n > n.txt && git add -N n.txt"_s + assume << sha1
                                            << std::optional(true);
        QTest::newRow("version 4") << u"git update-index --index-version 4"_s << sha1 << std::optional(false);
        QTest::newRow("version 4, assumed") << u"git update-index --index-version 4"_s + assume << sha1
                                            << std::optional(true);
        QTest::newRow("with a cache tree and untracked cache")
            << u"git update-index --untracked-cache && git status -uall >/dev/null && git write-tree >/dev/null"_s
            << sha1 << std::optional(false);
        // SHA-256 ids take 32 bytes instead of 20, and only the bytes are passed, so the reader
        // gets no hint of the format.
        QTest::newRow("SHA-256, assumed") << u"true"_s + assume << QStringList{u"--object-format=sha256"_s}
                                          << std::optional(true);
        QTest::newRow("SHA-256, version 4") << u"git update-index --index-version 4"_s
                                            << QStringList{u"--object-format=sha256"_s} << std::optional(false);
        // The entries live in the shared file: not read here.
        QTest::newRow("split index") << u"git update-index --split-index"_s + assume << sha1
                                     << std::optional<bool>();
    }
    void anyAssumedUnchanged()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, init);
        QFETCH(std::optional<bool>, assumed);
        const QByteArray index = indexAfter(script, init);
        // An empty optional means "cannot tell", which is not the same as false. Of the cuts
        // below, 11 is one byte short of the 12-byte header, and size - 1 loses just the last byte
        // of the closing checksum.
        QCOMPARE(GitIndex::anyAssumedUnchanged(index), assumed);
        // Cut anywhere, it no longer reads as an index.
        for (const qsizetype cut : {qsizetype(0), qsizetype(11), index.size() / 2, index.size() - 1})
            QCOMPARE(GitIndex::anyAssumedUnchanged(QByteArrayView(index).first(cut)), std::optional<bool>());
    }

    void gitFolder()
    {
        const QString repo = makeRepo(m_root->path());
        const QString linked = m_root->path() + u"/linked"_s;
        // In a linked worktree .git is a file naming the real folder, so the two loop rounds cover
        // both forms.
        must(repo, {u"worktree"_s, u"add"_s, u"-q"_s, u"-b"_s, u"feature"_s, linked});
        write(repo + u"/sub/file.txt"_s, "x\n");
        for (const QString& dir : {repo, linked}) {
            const std::optional<QString> found = GitIndex::gitFolder(dir);
            QVERIFY(found);
            QCOMPARE(QDir(*found).canonicalPath(),
                     QDir(must(dir, {u"rev-parse"_s, u"--absolute-git-dir"_s})).canonicalPath());
        }
        // Below the top folder git must be asked.
        QCOMPARE(GitIndex::gitFolder(repo + u"/sub"_s), std::nullopt);
    }
};

QM_TEST(GitIndexTest)
#include "index.moc"
