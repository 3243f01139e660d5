/*
 * Runs the Git calls against a real repository and checks their output, their error messages and
 * their answers about branches and uncommitted work. The calls are coroutines, so a test blocks on
 * them with QCoro::waitFor, or with failureOf when the error message is what counts. init gives
 * each test a new repository and defines the aliases that failureMessages runs. Questions without
 * an answer are tested too, such as a folder outside the repository, where the result is an empty
 * or default value and not an error.
 */
#include "TestRegistry.h"

#include "GitFixture.h"
#include "core/git/Git.h"

#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace GitFixture;

// The repository is rebuilt before every test function and data row, so tests may switch branches
// or drop origin/HEAD without undoing it.
class RunnerTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_root;
    // Lies below m_root and is gone once init replaces that folder.
    QString m_repo;

private slots:
    void initTestCase() { configureHome(); }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_repo = makeRepo(m_root->path());
        // Commands whose standard error the tests choose.
        must(m_repo, {u"config"_s, u"alias.oneline"_s, u"!f() { printf 'fatal: it broke\\n' >&2; exit 1; }; f"_s});
        // The C++ literal keeps a backslash and an n, which the shell's printf turns into a line
        // feed. The message thus arrives with blank lines and spaces around it, all of which must
        // be stripped.
        must(m_repo, {u"config"_s, u"alias.padded"_s, u"!f() { printf '\\n  error: padded  \\n\\n' >&2; exit 2; }; f"_s});
        must(m_repo, {u"config"_s, u"alias.blank"_s, u"!f() { printf ' \\n\\t\\n' >&2; exit 3; }; f"_s});
        // Writes to standard output only, so there is no error text to quote.
        must(m_repo, {u"config"_s, u"alias.silent"_s, u"!f() { echo out; exit 4; }; f"_s});
    }

    void runnerPassesArgumentsAndEnvironment()
    {
        // The name comes from the environment given to this one call. git appends a time stamp to
        // the identity, so only the start can be compared.
        const ShellResult r = QCoro::waitFor(Git::git({u"var"_s, u"GIT_AUTHOR_IDENT"_s}, m_repo,
                                                      {{u"GIT_AUTHOR_NAME"_s, u"Someone Else"_s}}));
        QCOMPARE(r.end, ProcessEnd::exited(0));
        QVERIFY2(r.stdout.startsWith(u"Someone Else <test@example.invalid>"_s), qPrintable(r.stdout));

        // A non-zero exit comes back as a result here, while Git::must turns it into an error.
        const ShellResult failed = QCoro::waitFor(Git::git({u"rev-parse"_s, u"--verify"_s, u"nope"_s}, m_repo));
        QVERIFY(!failed.succeeded());
        QVERIFY(!failed.stderr.isEmpty());
    }

    void mustAnswersTrimmedOutput()
    {
        QCOMPARE(QCoro::waitFor(Git::must({u"rev-parse"_s, u"--abbrev-ref"_s, u"HEAD"_s}, m_repo)), u"main"_s);
    }

    void failureMessages_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("one line") << QStringList{u"oneline"_s} << u"fatal: it broke"_s;
        QTest::newRow("padded") << QStringList{u"padded"_s} << u"error: padded"_s;
        // With no usable text the message is built from the first argument alone: "commit --quiet
        // -m x" gives "git commit failed".
        QTest::newRow("white space only") << QStringList{u"blank"_s} << u"git blank failed"_s;
        QTest::newRow("nothing on stderr") << QStringList{u"silent"_s} << u"git silent failed"_s;
        QTest::newRow("nothing to commit") << QStringList{u"commit"_s, u"--quiet"_s, u"-m"_s, u"x"_s} << u"git commit failed"_s;
    }

    void failureMessages()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QCOMPARE(failureOf(Git::must(args, m_repo)), std::optional<QString>(message));
    }

    void refsThatLookLikeOptionsAreRefused()
    {
        // Passed on as it is, git would read this name as an option.
        QCOMPARE(failureOf(Git::push(m_repo, u"--force"_s)), std::optional<QString>(u"“--force” is not a valid branch name."_s));
        QVERIFY(failureOf(Git::push(m_repo, u""_s)));
        // mergeBase answers such a name with nothing instead of an error.
        QCOMPARE(QCoro::waitFor(Git::mergeBase(m_repo, u"--all"_s)), std::nullopt);
    }

    void topLevel()
    {
        QDir().mkpath(m_repo + u"/sub/deeper"_s);
        QCOMPARE(QCoro::waitFor(Git::topLevel(m_repo + u"/sub/deeper"_s)), std::optional<QString>(m_repo));
        const QString outside = m_root->path() + u"/outside"_s;
        QDir().mkpath(outside);
        QCOMPARE(QCoro::waitFor(Git::topLevel(outside)), std::nullopt);
    }

    void defaultBranch()
    {
        // origin/HEAD wins, also over the branch checked out.
        must(m_repo, {u"switch"_s, u"-qc"_s, u"develop"_s});
        // Makes origin/develop exist, which set-head needs further down.
        must(m_repo, {u"push"_s, u"-q"_s, u"origin"_s, u"develop"_s});
        // From here the current branch is neither main nor develop, so the next two answers can
        // only come from origin/HEAD.
        must(m_repo, {u"switch"_s, u"-qc"_s, u"feature/x"_s});
        QCOMPARE(QCoro::waitFor(Git::defaultBranch(m_repo)), u"main"_s);
        must(m_repo, {u"remote"_s, u"set-head"_s, u"origin"_s, u"develop"_s});
        QCOMPARE(QCoro::waitFor(Git::defaultBranch(m_repo)), u"develop"_s);

        // No origin/HEAD: the branch checked out, slash kept; detached: "main".
        must(m_repo, {u"remote"_s, u"set-head"_s, u"origin"_s, u"-d"_s});
        QCOMPARE(QCoro::waitFor(Git::defaultBranch(m_repo)), u"feature/x"_s);
        must(m_repo, {u"switch"_s, u"-q"_s, u"--detach"_s, u"HEAD"_s});
        QCOMPARE(QCoro::waitFor(Git::defaultBranch(m_repo)), u"main"_s);

        const QString outside = m_root->path() + u"/outside"_s;
        QDir().mkpath(outside);
        QCOMPARE(QCoro::waitFor(Git::defaultBranch(outside)), u"main"_s);
    }

    void branches()
    {
        // Created in reverse, so the expected order shows sorting by name and not by creation.
        must(m_repo, {u"branch"_s, u"zeta"_s});
        must(m_repo, {u"branch"_s, u"quillmere/alpha"_s});
        QCOMPARE(QCoro::waitFor(Git::branches(m_repo)), QStringList({u"main"_s, u"quillmere/alpha"_s, u"zeta"_s}));

        const QString empty = m_root->path() + u"/empty"_s;
        QDir().mkpath(empty);
        // Without a commit the first branch has no ref yet, so the list is empty.
        must(empty, {u"init"_s, u"-q"_s});
        QCOMPARE(QCoro::waitFor(Git::branches(empty)), QStringList());
    }

    void hasUncommitted()
    {
        write(m_repo + u"/.gitignore"_s, "*.log\n");
        // The ignore file is committed first; left untracked, it would itself count as
        // uncommitted.
        commitAll(m_repo, u"ignore logs"_s);
        write(m_repo + u"/debug.log"_s, "x\n");
        QCOMPARE(QCoro::waitFor(Git::hasUncommitted(m_repo)), false);
        write(m_repo + u"/new.txt"_s, "x\n");
        QCOMPARE(QCoro::waitFor(Git::hasUncommitted(m_repo)), true);
        // A folder that does not exist reads as having nothing uncommitted.
        QCOMPARE(QCoro::waitFor(Git::hasUncommitted(m_root->path() + u"/nowhere"_s)), false);
    }

    void mergeBase()
    {
        const QString initial = must(m_repo, {u"rev-parse"_s, u"HEAD"_s});
        must(m_repo, {u"switch"_s, u"-qc"_s, u"work"_s});
        write(m_repo + u"/w.txt"_s, "w\n");
        commitAll(m_repo, u"work"_s);

        // origin/main exists.
        QCOMPARE(QCoro::waitFor(Git::mergeBase(m_repo, u"main"_s)), std::optional<QString>(initial));
        // Only a local branch of that name.
        must(m_repo, {u"branch"_s, u"local-only"_s, u"HEAD~0"_s});
        // HEAD~0 is HEAD itself, so the base is the new tip. Since that differs from initial, the
        // answer must come from the local branch.
        const QString tip = must(m_repo, {u"rev-parse"_s, u"HEAD"_s});
        QCOMPARE(QCoro::waitFor(Git::mergeBase(m_repo, u"local-only"_s)), std::optional<QString>(tip));
        // Neither.
        QCOMPARE(QCoro::waitFor(Git::mergeBase(m_repo, u"missing"_s)), std::nullopt);
    }
};

QM_TEST(RunnerTest)
#include "runner.moc"
