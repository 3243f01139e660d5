#include "TestRegistry.h"

#include "core/shell/LoginEnvironment.h"
#include "core/shell/Shell.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeExecutable(const QString& path, const QByteArray& text, bool executable = true)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    QVERIFY(file.setPermissions(permissions));
}

QByteArray entries(std::initializer_list<const char*> list)
{
    QByteArray out;
    for (const char* entry : list)
        out += QByteArray(entry) + '\0';
    return out;
}

const QByteArray begin = QByteArray("__QUILLMERE_ENV_BEGIN__") + '\0';
const QByteArray end = QByteArray("__QUILLMERE_ENV_END__") + '\0';

} // namespace

class LoginEnvironmentTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        LoginEnvironment::setOptions(LoginEnvironment::defaultOptions());
        LoginEnvironment::reset();
    }

    void parseTakesOnlyWhatLiesBetweenTheMarkers()
    {
        const QByteArray output = "Welcome! motd with = sign\n" + QByteArray("A=stale") + '\0' + begin
            + entries({"A=1", "B=x=y=z", "EMPTY=", "NOEQUALS", "", "BAD=\xff\xfe", "MULTI=line1\nline2"}) + end
            + entries({"C=after"}) + "logout noise";
        const auto parsed = LoginEnvironment::parse(output, {{"A", "app"}, {"KEEP", "k"}, {"BAD", "app"}});
        QVERIFY(parsed);
        const Environment expected{{"A", "1"},   {"B", "x=y=z"}, {"EMPTY", ""},
                                   {"KEEP", "k"}, {"BAD", "app"}, {"MULTI", "line1\nline2"}};
        QCOMPARE(*parsed, expected);
    }

    void parseRefusesIncompleteOutput_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("no begin") << entries({"A=1"}) + end;
        QTest::newRow("cut off") << begin + entries({"A=1"}) + "B=2";
        QTest::newRow("no end") << begin + entries({"A=1"});
    }

    void parseRefusesIncompleteOutput()
    {
        QFETCH(QByteArray, output);
        QVERIFY(!LoginEnvironment::parse(output, {{"A", "0"}}));
    }

    void searchPathGetsTheToolFolders_data()
    {
        QTest::addColumn<std::optional<QString>>("path");
        QTest::addColumn<QString>("expected");
        const QString h = "/home/u";
        QTest::newRow("homebrew present")
            << std::optional<QString>("/opt/homebrew/bin:/usr/bin")
            << "/opt/homebrew/bin:/usr/bin:" + h + "/.local/bin:" + h + "/.claude/local:/usr/local/bin";
        QTest::newRow("empty entries dropped")
            << std::optional<QString>("/usr/bin::/bin:")
            << "/usr/bin:/bin:" + h + "/.local/bin:" + h + "/.claude/local:/opt/homebrew/bin:/usr/local/bin";
        QTest::newRow("no PATH") << std::optional<QString>()
                                 << "/usr/bin:/bin:" + h + "/.local/bin:" + h
                + "/.claude/local:/opt/homebrew/bin:/usr/local/bin";
        QTest::newRow("all present, exact strings only")
            << std::optional<QString>("/usr/local/bin/:" + h + "/.local/bin:/opt/homebrew/bin:" + h + "/.claude/local")
            << "/usr/local/bin/:" + h + "/.local/bin:/opt/homebrew/bin:" + h + "/.claude/local:/usr/local/bin";
    }

    void searchPathGetsTheToolFolders()
    {
        QFETCH(std::optional<QString>, path);
        QFETCH(QString, expected);
        Environment env{{"OTHER", "1"}};
        if (path)
            env.insert("PATH", *path);
        const Environment result = LoginEnvironment::withSearchPath(env, "/home/u");
        QCOMPARE(result.value("PATH"), expected);
        QCOMPARE(result.value("OTHER"), "1");
    }

    void computeReadsARealShellThroughItsStartupNoise()
    {
        // A login shell whose start-up files print to stdout and stderr and export a variable,
        // and whose exit prints more; the command itself must survive a real sh.
        QTemporaryDir dir;
        const QString shell = dir.path() + "/shell";
        writeExecutable(shell, "#!/bin/sh\n"
                               "[ \"$1\" = -l ] && [ \"$2\" = -c ] || exit 9\n"
                               "echo 'Last login: today'; echo oops >&2\n"
                               "export QM_LOGIN='a=b'; export PATH=/usr/bin:/bin\n"
                               "/bin/sh -c \"$3\"\n"
                               "echo bye\n");
        qputenv("QM_APP_ONLY", "kept");
        const Environment env =
            QCoro::waitFor(LoginEnvironment::compute({shell, std::chrono::seconds(10)}));
        QCOMPARE(env.value("QM_LOGIN"), "a=b");
        QCOMPARE(env.value("QM_APP_ONLY"), "kept");
        QCOMPARE(env.value("PATH"), "/usr/bin:/bin:" + QDir::homePath() + "/.local/bin:" + QDir::homePath()
                     + "/.claude/local:/opt/homebrew/bin:/usr/local/bin");
    }

    void computeWithTheUsersOwnLoginShell()
    {
        const Environment env = QCoro::waitFor(LoginEnvironment::compute(LoginEnvironment::defaultOptions()));
        QCOMPARE(env.value("HOME"), QDir::homePath());
        QVERIFY(env.value("PATH").split(':').contains("/usr/bin"));
        QVERIFY(env.value("PATH").split(':').contains(QDir::homePath() + "/.local/bin"));
    }

    void computeFallsBackToOwnEnvironment_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::newRow("hangs") << QByteArray("#!/bin/sh\nexport QM_LOGIN=late\nsleep 30\n");
        QTest::newRow("prints garbage") << QByteArray("#!/bin/sh\nprintf 'QM_LOGIN=no\\0'\n");
        QTest::newRow("cannot start") << QByteArray();
    }

    void computeFallsBackToOwnEnvironment()
    {
        QFETCH(QByteArray, script);
        QTemporaryDir dir;
        const QString shell = dir.path() + "/shell";
        if (!script.isEmpty())
            writeExecutable(shell, script);
        qputenv("QM_APP_ONLY", "kept");
        QElapsedTimer timer;
        timer.start();
        const Environment env = QCoro::waitFor(LoginEnvironment::compute({shell, std::chrono::milliseconds(500)}));
        QVERIFY2(timer.elapsed() < 5000, "the time limit did not stop the shell");
        QVERIFY(!env.contains("QM_LOGIN"));
        QCOMPARE(env.value("QM_APP_ONLY"), "kept");
        QVERIFY(env.value("PATH").contains(QDir::homePath() + "/.claude/local"));
    }

    void computedOnceForConcurrentCallers()
    {
        QTemporaryDir dir;
        const QString shell = dir.path() + "/shell";
        writeExecutable(shell, ("#!/bin/sh\necho run >> '" + dir.path() + "/count'\nsleep 0.3\n"
                                "export QM_LOGIN=once\n/bin/sh -c \"$3\"\n").toUtf8());
        LoginEnvironment::setOptions({shell, std::chrono::seconds(10)});
        LoginEnvironment::reset();
        auto first = Shell::loginEnvironment();
        auto second = Shell::loginEnvironment();
        QCOMPARE(QCoro::waitFor(second).value("QM_LOGIN"), "once");
        QCOMPARE(QCoro::waitFor(first).value("QM_LOGIN"), "once");
        QCOMPARE(QCoro::waitFor(Shell::loginEnvironment()).value("QM_LOGIN"), "once");
        QFile count(dir.path() + "/count");
        QVERIFY(count.open(QIODevice::ReadOnly));
        QCOMPARE(count.readAll(), QByteArray("run\n"));
    }

    void whichTakesTheFirstExecutableOnThePath()
    {
        QTemporaryDir dir;
        for (const char* sub : {"a", "b", "c"})
            QDir(dir.path()).mkdir(sub);
        writeExecutable(dir.path() + "/a/tool", "#!/bin/sh\n", false); // not executable: passed over
        writeExecutable(dir.path() + "/b/tool", "#!/bin/sh\n");
        writeExecutable(dir.path() + "/c/tool", "#!/bin/sh\n");
        QDir(dir.path()).mkdir("a/folder");
        LoginEnvironment::reset(Environment{
            {"PATH", dir.path() + "/a::" + dir.path() + "/b:" + dir.path() + "/c:" + dir.path() + "/a"}});
        QCOMPARE(QCoro::waitFor(Shell::which("tool")), std::optional<QString>(dir.path() + "/b/tool"));
        QCOMPARE(QCoro::waitFor(Shell::which("missing")), std::nullopt);
        QCOMPARE(QCoro::waitFor(Shell::which("folder")), std::nullopt);
        LoginEnvironment::reset(Environment{});
        QCOMPARE(QCoro::waitFor(Shell::which("tool")), std::nullopt);
    }

    void cachedAndWhichNowNeverWaitForTheShell()
    {
        QTemporaryDir dir;
        const QString own = dir.path() + "/own";
        const QString login = dir.path() + "/login";
        QDir().mkpath(own);
        QDir().mkpath(login);
        writeExecutable(own + "/own-tool", "#!/bin/sh\n");
        writeExecutable(login + "/tool", "#!/bin/sh\n");
        const QString shell = dir.path() + "/shell";
        writeExecutable(shell, ("#!/bin/sh\nexport PATH='" + login + ":/usr/bin:/bin'\nsleep 0.5\n"
                                "/bin/sh -c \"$3\"\n").toUtf8());
        const QByteArray ownPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(own));
        LoginEnvironment::setOptions({shell, std::chrono::seconds(10)});
        LoginEnvironment::reset();

        // While the shell runs, nothing is cached and the application's own PATH answers.
        auto pending = Shell::loginEnvironment();
        QCOMPARE(LoginEnvironment::cached(), std::nullopt);
        QCOMPARE(Shell::whichNow("own-tool"), std::optional<QString>(own + "/own-tool"));
        QCOMPARE(Shell::whichNow("tool"), std::nullopt);

        const Environment computed = QCoro::waitFor(pending);
        qputenv("PATH", ownPath);
        QCOMPARE(LoginEnvironment::cached(), std::optional(computed));
        QCOMPARE(Shell::whichNow("tool"), std::optional<QString>(login + "/tool"));
        QCOMPARE(Shell::whichNow("own-tool"), std::nullopt);

        LoginEnvironment::reset(Environment{{"PATH", own}});
        QCOMPARE(Shell::whichNow("own-tool"), std::optional<QString>(own + "/own-tool"));
        LoginEnvironment::reset();
        QCOMPARE(LoginEnvironment::cached(), std::nullopt);
    }

    void loginShellIsAnExecutableAbsolutePath()
    {
        const QString shell = LoginEnvironment::loginShell();
        QVERIFY(QDir::isAbsolutePath(shell));
        QVERIFY(QFileInfo(shell).isExecutable());
    }
};

QM_TEST(LoginEnvironmentTest)
#include "loginenvironment.moc"
