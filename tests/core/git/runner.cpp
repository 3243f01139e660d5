#include "TestRegistry.h"

#include "GitFixture.h"
#include "core/git/Git.h"

#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace GitFixture;

class RunnerTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_repo;

private slots:
    void initTestCase() { configureHome(); }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_repo = makeRepo(m_root->path());
        // Commands whose standard error the tests choose.
        must(m_repo, {"config", "alias.oneline", "!f() { printf 'fatal: it broke\\n' >&2; exit 1; }; f"});
        must(m_repo, {"config", "alias.padded", "!f() { printf '\\n  error: padded  \\n\\n' >&2; exit 2; }; f"});
        must(m_repo, {"config", "alias.blank", "!f() { printf ' \\n\\t\\n' >&2; exit 3; }; f"});
        must(m_repo, {"config", "alias.silent", "!f() { echo out; exit 4; }; f"});
    }

    void runnerPassesArgumentsAndEnvironment()
    {
        const ShellResult r = QCoro::waitFor(Git::git({"var", "GIT_AUTHOR_IDENT"}, m_repo,
                                                      {{"GIT_AUTHOR_NAME", "Someone Else"}}));
        QCOMPARE(r.end, ProcessEnd::exited(0));
        QVERIFY2(r.stdout.startsWith(QStringLiteral("Someone Else <test@example.invalid>")), qPrintable(r.stdout));

        const ShellResult failed = QCoro::waitFor(Git::git({"rev-parse", "--verify", "nope"}, m_repo));
        QVERIFY(!failed.succeeded());
        QVERIFY(!failed.stderr.isEmpty());
    }

    void mustAnswersTrimmedOutput()
    {
        QCOMPARE(QCoro::waitFor(Git::must({"rev-parse", "--abbrev-ref", "HEAD"}, m_repo)), QStringLiteral("main"));
    }

    void failureMessages_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("one line") << QStringList{"oneline"} << "fatal: it broke";
        QTest::newRow("padded") << QStringList{"padded"} << "error: padded";
        QTest::newRow("white space only") << QStringList{"blank"} << "git blank failed";
        QTest::newRow("nothing on stderr") << QStringList{"silent"} << "git silent failed";
        QTest::newRow("nothing to commit") << QStringList{"commit", "--quiet", "-m", "x"} << "git commit failed";
    }

    void failureMessages()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QCOMPARE(failureOf(Git::must(args, m_repo)), std::optional<QString>(message));
    }

    void refsThatLookLikeOptionsAreRefused()
    {
        QCOMPARE(failureOf(Git::push(m_repo, "--force")), std::optional<QString>("“--force” is not a valid branch name."));
        QVERIFY(failureOf(Git::push(m_repo, "")));
        QCOMPARE(QCoro::waitFor(Git::mergeBase(m_repo, "--all")), std::nullopt);
    }

    void topLevel()
    {
        QDir().mkpath(m_repo + "/sub/deeper");
        QCOMPARE(QCoro::waitFor(Git::topLevel(m_repo + "/sub/deeper")), std::optional<QString>(m_repo));
        const QString outside = m_root->path() + "/outside";
        QDir().mkpath(outside);
        QCOMPARE(QCoro::waitFor(Git::topLevel(outside)), std::nullopt);
    }

    void defaultBranch()
    {
        // origin/HEAD wins, also over the branch checked out.
        must(m_repo, {"switch", "-qc", "develop"});
        must(m_repo, {"push", "-q", "origin", "develop"});
        must(m_repo, {"switch", "-qc", "feature/x"});
        QCOMPARE(QCoro::waitFor(Git::defaultBranch(m_repo)), QStringLiteral("main"));
        must(m_repo, {"remote", "set-head", "origin", "develop"});
        QCOMPARE(QCoro::waitFor(Git::defaultBranch(m_repo)), QStringLiteral("develop"));

        // No origin/HEAD: the branch checked out, slash kept; detached: "main".
        must(m_repo, {"remote", "set-head", "origin", "-d"});
        QCOMPARE(QCoro::waitFor(Git::defaultBranch(m_repo)), QStringLiteral("feature/x"));
        must(m_repo, {"switch", "-q", "--detach", "HEAD"});
        QCOMPARE(QCoro::waitFor(Git::defaultBranch(m_repo)), QStringLiteral("main"));

        const QString outside = m_root->path() + "/outside";
        QDir().mkpath(outside);
        QCOMPARE(QCoro::waitFor(Git::defaultBranch(outside)), QStringLiteral("main"));
    }

    void branches()
    {
        must(m_repo, {"branch", "zeta"});
        must(m_repo, {"branch", "quillmere/alpha"});
        QCOMPARE(QCoro::waitFor(Git::branches(m_repo)), QStringList({"main", "quillmere/alpha", "zeta"}));

        const QString empty = m_root->path() + "/empty";
        QDir().mkpath(empty);
        must(empty, {"init", "-q"});
        QCOMPARE(QCoro::waitFor(Git::branches(empty)), QStringList());
    }

    void hasUncommitted()
    {
        write(m_repo + "/.gitignore", "*.log\n");
        commitAll(m_repo, "ignore logs");
        write(m_repo + "/debug.log", "x\n");
        QCOMPARE(QCoro::waitFor(Git::hasUncommitted(m_repo)), false);
        write(m_repo + "/new.txt", "x\n");
        QCOMPARE(QCoro::waitFor(Git::hasUncommitted(m_repo)), true);
        QCOMPARE(QCoro::waitFor(Git::hasUncommitted(m_root->path() + "/nowhere")), false);
    }

    void mergeBase()
    {
        const QString initial = must(m_repo, {"rev-parse", "HEAD"});
        must(m_repo, {"switch", "-qc", "work"});
        write(m_repo + "/w.txt", "w\n");
        commitAll(m_repo, "work");

        // origin/main exists.
        QCOMPARE(QCoro::waitFor(Git::mergeBase(m_repo, "main")), std::optional<QString>(initial));
        // Only a local branch of that name.
        must(m_repo, {"branch", "local-only", "HEAD~0"});
        const QString tip = must(m_repo, {"rev-parse", "HEAD"});
        QCOMPARE(QCoro::waitFor(Git::mergeBase(m_repo, "local-only")), std::optional<QString>(tip));
        // Neither.
        QCOMPARE(QCoro::waitFor(Git::mergeBase(m_repo, "missing")), std::nullopt);
    }
};

QM_TEST(RunnerTest)
#include "runner.moc"
