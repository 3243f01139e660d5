#include "TestRegistry.h"

#include "GitFixture.h"
#include "core/git/Git.h"
#include "platform/RuntimeFolder.h"

#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace GitFixture;
using namespace Qt::StringLiterals;

class CheckpointsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_repo;

    QString path(const char* name) const { return m_repo + u'/' + QString::fromUtf8(name); }

    // Left behind anywhere a checkpoint may put its index.
    QStringList temporaryIndexes() const
    {
        QStringList found;
        const QString gitFolder = must(m_repo, QStringList{u"rev-parse"_s, u"--absolute-git-dir"_s});
        for (const QString& folder : {QDir::tempPath(), RuntimeFolder::path().value_or(QDir::tempPath()), gitFolder})
            found += QDir(folder).entryList({u"quillmere-index-*"_s}, QDir::Files | QDir::Hidden);
        return found;
    }

    // Everything a checkpoint must leave alone.
    QStringList observableState() const
    {
        return {must(m_repo, {"rev-parse", "HEAD"}), must(m_repo, {"symbolic-ref", "HEAD"}),
                run(m_repo, {"status", "--porcelain"}).out, run(m_repo, {"diff", "--cached"}).out,
                run(m_repo, {"diff"}).out};
    }

    QStringList checkpointRefs() const
    {
        return run(m_repo, {"for-each-ref", "--format=%(refname)", "refs/quillmere/checkpoints/"})
            .out.split(u'\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase() { configureHome(); }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_repo = makeRepo(m_root->path(), {{"a.txt", "one\ntwo\n"},
                                           {"b.txt", "bee\n"},
                                           {"gone.txt", "keep me\n"},
                                           {".gitignore", "*.log\n"}});
        write(path("debug.log"), "log 1\n");
    }

    void checkpointLeavesEverythingAndRestoreBringsItBack()
    {
        // The working tree at checkpoint time: an edit, a staged edit, a new file, a deletion.
        write(path("a.txt"), "one\ntwo\nthree\n");
        write(path("b.txt"), "bee staged\n");
        must(m_repo, {"add", "b.txt"});
        write(path("new.txt"), "brand new\n");
        QFile::remove(path("gone.txt"));
        write(path("debug.log"), "log 2\n");

        const QString head = must(m_repo, {"rev-parse", "HEAD"});
        const QStringList before = observableState();
        const QStringList refsBefore = checkpointRefs();

        const std::optional<QString> id = QCoro::waitFor(Git::checkpoint(m_repo));
        QVERIFY(id);
        QVERIFY(Git::isCommitId(*id));
        QCOMPARE(observableState(), before);
        QCOMPARE(checkpointRefs(), refsBefore + QStringList{QStringLiteral("refs/quillmere/checkpoints/") + *id});
        QCOMPARE(must(m_repo, {"rev-parse", "refs/quillmere/checkpoints/" + *id}), *id);
        QVERIFY(temporaryIndexes().isEmpty());

        QCOMPARE(must(m_repo, {"rev-parse", *id + "^"}), head);
        QCOMPARE(must(m_repo, {"log", "-1", "--format=%an <%ae>|%cn <%ce>|%s", *id}),
                 QStringLiteral("Quillmere <checkpoints@quillmere.invalid>|Quillmere "
                                "<checkpoints@quillmere.invalid>|Quillmere checkpoint"));
        QCOMPARE(must(m_repo, {"ls-tree", "--name-only", *id}).split(u'\n'),
                 QStringList({".gitignore", "README.md", "a.txt", "b.txt", "new.txt"}));
        QCOMPARE(must(m_repo, {"show", *id + ":b.txt"}), QStringLiteral("bee staged"));

        // What an agent might do afterwards: edit, add, commit, delete, touch ignored files.
        write(path("a.txt"), "rewritten\n");
        write(path("agent.txt"), "agent\n");
        commitAll(m_repo, "agent work");
        QFile::remove(path("new.txt"));
        write(path("later.txt"), "untracked later\n");
        QDir().mkpath(path("tmpdir/deep"));
        write(path("tmpdir/deep/x.txt"), "x\n");
        write(path("debug.log"), "log 3\n");

        QCOMPARE(failureOf(Git::restore(m_repo, *id)), std::nullopt);

        QCOMPARE(must(m_repo, {"rev-parse", "HEAD"}), head);
        QCOMPARE(must(m_repo, {"symbolic-ref", "--short", "HEAD"}), QStringLiteral("main"));
        QCOMPARE(read(path("a.txt")), QByteArray("one\ntwo\nthree\n"));
        QCOMPARE(read(path("b.txt")), QByteArray("bee staged\n"));
        QCOMPARE(read(path("new.txt")), QByteArray("brand new\n"));
        // Absent from the checkpoint but present in its parent: the parent's content.
        QCOMPARE(read(path("gone.txt")), QByteArray("keep me\n"));
        QVERIFY(!QFile::exists(path("agent.txt")));
        QVERIFY(!QFile::exists(path("later.txt")));
        QVERIFY(!QFile::exists(path("tmpdir")));
        QCOMPARE(read(path("debug.log")), QByteArray("log 3\n"));
        // Restored changes are uncommitted, the new file untracked again, the index at HEAD.
        QCOMPARE(run(m_repo, {"status", "--porcelain"}).out, QStringLiteral(" M a.txt\n M b.txt\n?? new.txt\n"));
    }

    void cleanTreeCheckpointHasHeadsTree()
    {
        const std::optional<QString> id = QCoro::waitFor(Git::checkpoint(m_repo));
        QVERIFY(id);
        QCOMPARE(must(m_repo, {"rev-parse", *id + "^{tree}"}), must(m_repo, {"rev-parse", "HEAD^{tree}"}));
        QVERIFY(!must(m_repo, {"ls-tree", "--name-only", *id}).contains(QStringLiteral("debug.log")));
    }

    // The temporary index lists every file of the tree: it never goes to the shared
    // temporary folder, whether or not the private runtime folder can be had.
    void temporaryIndexStaysOutOfTheSharedFolder_data()
    {
        QTest::addColumn<QByteArray>("runtime");
        QTest::newRow("private runtime folder") << qgetenv("XDG_RUNTIME_DIR");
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
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("TMPDIR", savedTemp);

        QVERIFY(id);
        QCOMPARE(must(m_repo, QStringList{u"show"_s, *id + u":new.txt"_s}), u"new"_s);
        QVERIFY(temporaryIndexes().isEmpty());
    }

    void repositoryWithoutCommitsGivesNone()
    {
        const QString empty = m_root->path() + QStringLiteral("/empty");
        QDir().mkpath(empty);
        must(empty, {"init", "-q"});
        write(empty + QStringLiteral("/file.txt"), "x\n");
        QCOMPARE(QCoro::waitFor(Git::checkpoint(empty)), std::nullopt);
        QVERIFY(temporaryIndexes().isEmpty());
        QCOMPARE(run(empty, {"status", "--porcelain"}).out, QStringLiteral("?? file.txt\n"));
    }

    void restoreRefusesWhatIsNoCheckpoint_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("unknown commit") << QString(40, u'a') << "unknown revision";
        QTest::newRow("option") << "--hard" << "is not a checkpoint";
        QTest::newRow("revision expression") << "HEAD~1" << "is not a checkpoint";
        QTest::newRow("short id") << "abc1234" << "is not a checkpoint";
        QTest::newRow("41 characters") << QString(41, u'b') << "is not a checkpoint";
    }

    void restoreRefusesWhatIsNoCheckpoint()
    {
        QFETCH(QString, id);
        QFETCH(QString, messagePart);
        write(path("a.txt"), "edited\n");
        write(path("untracked.txt"), "u\n");
        const QStringList before = observableState();
        const std::optional<QString> error = failureOf(Git::restore(m_repo, id));
        QVERIFY(error);
        QVERIFY2(error->contains(messagePart), qPrintable(*error));
        QCOMPARE(*error, error->trimmed());
        QCOMPARE(observableState(), before);
        QVERIFY(QFile::exists(path("untracked.txt")));
    }
};

QM_TEST(CheckpointsTest)
#include "checkpoints.moc"
