/*
 * Tests how the login environment is read from a shell's output, completed, cached and searched
 * for programs. Most cases write a small sh script into a temporary folder and hand it over as the
 * login shell, so the script decides what is printed, how long it takes and which variables it
 * exports. Parsing and search-path cases work on plain values; the others wait for a coroutine or
 * query the cache. Options and cache are shared by the whole process, so a test that needs its own
 * shell sets the options first and then resets the cache.
 */
#include "TestRegistry.h"

#include "EventWait.h"

#include "core/shell/LoginEnvironment.h"
#include "core/shell/Shell.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Passing false for executable leaves out the owner's execute bit, which gives a file that exists
// but cannot be run. The file is closed before the permissions change, so the whole text is
// written by the time a test starts it.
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

// Builds the NUL-separated form that parse() reads: entries({"A=1", "B=2"}) gives A=1, NUL, B=2,
// NUL. The terminator is appended by hand because a QByteArray made from a C string stops before
// it.
QByteArray entries(std::initializer_list<const char*> list)
{
    QByteArray out;
    for (const char* entry : list)
        out += QByteArray(entry) + '\0';
    return out;
}

// Each marker ends in NUL like an ordinary entry, so it can be joined directly with the result of
// entries().
const QByteArray begin = QByteArray("__QUILLMERE_ENV_BEGIN__") + '\0';
const QByteArray end = QByteArray("__QUILLMERE_ENV_END__") + '\0';

} // namespace

// Qt Test runs the private slots as test functions. A slot whose name ends in _data supplies the
// rows for the slot of the same name without that ending, which then runs once per row.
class LoginEnvironmentTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and data row, also after a failed one. Options
    // go back before the cache is emptied, so the next computation starts from the defaults.
    // Variables set with qputenv are not undone here.
    void cleanup()
    {
        LoginEnvironment::setOptions(LoginEnvironment::defaultOptions());
        LoginEnvironment::reset();
    }

    void parseTakesOnlyWhatLiesBetweenTheMarkers()
    {
        // A=stale and C=after are well-formed entries placed outside the markers, so a parser that
        // merely collects NAME=value pairs would fail.
        const QByteArray output = "Welcome! motd with = sign\n" + QByteArray("A=stale") + '\0' + begin
            + entries({"A=1", "B=x=y=z", "EMPTY=", "NOEQUALS", "", "BAD=\xff\xfe", "MULTI=line1\nline2"}) + end
            + entries({"C=after"}) + "logout noise";
        const auto parsed = LoginEnvironment::parse(output, {{u"A"_s, u"app"_s}, {u"KEEP"_s, u"k"_s}, {u"BAD"_s, u"app"_s}});
        QVERIFY(parsed);
        // A=1 replaces the base value, and B is split at its first equals sign only. EMPTY stays
        // as an empty value, while the entry without an equals sign and the empty entry vanish.
        // BAD is not valid UTF-8, so the base value app survives, and KEEP is carried over from
        // the base. A newline is part of a value, since only NUL ends an entry.
        const Environment expected{{u"A"_s, u"1"_s},   {u"B"_s, u"x=y=z"_s}, {u"EMPTY"_s, u""_s},
                                   {u"KEEP"_s, u"k"_s}, {u"BAD"_s, u"app"_s}, {u"MULTI"_s, u"line1\nline2"_s}};
        QCOMPARE(*parsed, expected);
    }

    void parseRefusesIncompleteOutput_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("no begin") << entries({"A=1"}) + end;
        // The output stops inside an entry, with neither its NUL nor the end marker; the complete
        // A=1 before it must not be taken as a partial result.
        QTest::newRow("cut off") << begin + entries({"A=1"}) + "B=2";
        QTest::newRow("no end") << begin + entries({"A=1"});
    }

    void parseRefusesIncompleteOutput()
    {
        QFETCH(QByteArray, output);
        // The base is deliberately not empty: refusing means returning no value, which the caller
        // can tell apart from the base returned unchanged.
        QVERIFY(!LoginEnvironment::parse(output, {{u"A"_s, u"0"_s}}));
    }

    void searchPathGetsTheToolFolders_data()
    {
        // An optional is used because an unset PATH and a set one take different routes: without
        // one, the list starts from /usr/bin:/bin.
        QTest::addColumn<std::optional<QString>>("path");
        QTest::addColumn<QString>("expected");
        const QString h = u"/home/u"_s;
        // The tool folders are appended behind the existing entries in a fixed order, and one
        // already present keeps its place and is not repeated. Here /opt/homebrew/bin stays first
        // and only the other three are added.
        QTest::newRow("homebrew present")
            << std::optional<QString>(u"/opt/homebrew/bin:/usr/bin"_s)
            << u"/opt/homebrew/bin:/usr/bin:"_s + h + u"/.local/bin:"_s + h + u"/.claude/local:/usr/local/bin"_s;
        QTest::newRow("empty entries dropped")
            << std::optional<QString>(u"/usr/bin::/bin:"_s)
            << u"/usr/bin:/bin:"_s + h + u"/.local/bin:"_s + h + u"/.claude/local:/opt/homebrew/bin:/usr/local/bin"_s;
        QTest::newRow("no PATH") << std::optional<QString>()
                                 << u"/usr/bin:/bin:"_s + h + u"/.local/bin:"_s + h
                + u"/.claude/local:/opt/homebrew/bin:/usr/local/bin"_s;
        // Entries are compared as strings, not as folders: /usr/local/bin/ with its trailing slash
        // does not count as /usr/local/bin, so the latter is still appended.
        QTest::newRow("all present, exact strings only")
            << std::optional<QString>(u"/usr/local/bin/:"_s + h + u"/.local/bin:/opt/homebrew/bin:"_s + h + u"/.claude/local"_s)
            << u"/usr/local/bin/:"_s + h + u"/.local/bin:/opt/homebrew/bin:"_s + h + u"/.claude/local:/usr/local/bin"_s;
    }

    void searchPathGetsTheToolFolders()
    {
        QFETCH(std::optional<QString>, path);
        QFETCH(QString, expected);
        Environment env{{u"OTHER"_s, u"1"_s}};
        if (path)
            env.insert(u"PATH"_s, *path);
        const Environment result = LoginEnvironment::withSearchPath(env, u"/home/u"_s);
        QCOMPARE(result.value(u"PATH"_s), expected);
        QCOMPARE(result.value(u"OTHER"_s), u"1"_s);
    }

    void computeReadsARealShellThroughItsStartupNoise()
    {
        // A login shell whose start-up files print to stdout and stderr and export a variable,
        // and whose exit prints more; the command itself must survive a real sh.
        QTemporaryDir dir;
        const QString shell = dir.path() + u"/shell"_s;
        // The script insists on being called as shell -l -c command and exits with 9 otherwise. It
        // runs the command in a child sh instead of using exec, so that it lives on to print bye
        // after the environment.
        writeExecutable(shell, "#!/bin/sh\n"
                               "[ \"$1\" = -l ] && [ \"$2\" = -c ] || exit 9\n"
                               "echo 'Last login: today'; echo oops >&2\n"
                               "export QM_LOGIN='a=b'; export PATH=/usr/bin:/bin\n"
                               "/bin/sh -c \"$3\"\n"
                               "echo bye\n");
        qputenv("QM_APP_ONLY", "kept");
        // waitFor runs an event loop until the coroutine finishes, so the shell's output and the
        // time limit are handled while the test stands here.
        const Environment env =
            QCoro::waitFor(LoginEnvironment::compute({shell, std::chrono::seconds(10)}));
        QCOMPARE(env.value(u"QM_LOGIN"_s), u"a=b"_s);
        QCOMPARE(env.value(u"QM_APP_ONLY"_s), u"kept"_s);
        QCOMPARE(env.value(u"PATH"_s), u"/usr/bin:/bin:"_s + QDir::homePath() + u"/.local/bin:"_s + QDir::homePath()
                     + u"/.claude/local:/opt/homebrew/bin:/usr/local/bin"_s);
    }

    // What the user's shell exports differs between machines, so only entries that hold everywhere
    // are checked. Splitting at the colon compares whole entries; /usr/bin/extra would not pass
    // for /usr/bin.
    void computeWithTheUsersOwnLoginShell()
    {
        const Environment env = QCoro::waitFor(LoginEnvironment::compute(LoginEnvironment::defaultOptions()));
        QCOMPARE(env.value(u"HOME"_s), QDir::homePath());
        QVERIFY(env.value(u"PATH"_s).split(u':').contains(u"/usr/bin"_s));
        QVERIFY(env.value(u"PATH"_s).split(u':').contains(QDir::homePath() + u"/.local/bin"_s));
    }

    // The warning names what ended the wait: for a shell that hangs, its time limit, and not
    // its own end half a minute later.
    void computeFallsBackToOwnEnvironment_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("why");
        QTest::newRow("hangs") << QByteArray("#!/bin/sh\nexport QM_LOGIN=late\nsleep 30\n") << u"outlived its time limit"_s;
        QTest::newRow("prints garbage") << QByteArray("#!/bin/sh\nprintf 'QM_LOGIN=no\\0'\n")
                                        << u"printed no usable environment"_s;
        // The empty script is a sign to the test not to write a file at all, so the shell's path
        // leads nowhere.
        QTest::newRow("cannot start") << QByteArray() << u"did not start"_s;
    }

    void computeFallsBackToOwnEnvironment()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString shell = dir.path() + u"/shell"_s;
        if (!script.isEmpty())
            writeExecutable(shell, script);
        qputenv("QM_APP_ONLY", "kept");
        // The expected warning has to be registered before the call that causes it, and the test
        // fails if it does not appear. Escaping makes the text match literally.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(why)));
        const Environment env = QCoro::waitFor(LoginEnvironment::compute({shell, std::chrono::milliseconds(500)}));
        QVERIFY(!env.contains(u"QM_LOGIN"_s));
        QCOMPARE(env.value(u"QM_APP_ONLY"_s), u"kept"_s);
        // Falling back still adds the tool folders, so programs installed there are found even
        // when the login shell is of no use.
        QVERIFY(env.value(u"PATH"_s).contains(QDir::homePath() + u"/.claude/local"_s));
    }

    // The limit given is the one kept, not the default's: the shell is ended before a timer
    // of this thread, set for ten times the limit once the shell runs, fires. The shell's
    // start and the start of the application's own timer are one turn of the event loop
    // apart at most, however slow the machine.
    void aHangingShellEndsAtTheLimitGiven()
    {
        QTemporaryDir dir;
        const QString shell = dir.path() + u"/shell"_s;
        // $0 is the script's own path, so the empty file it creates is named after the shell with
        // .running added; it tells the test that the shell has really started.
        writeExecutable(shell, "#!/bin/sh\n: > \"$0.running\"\nsleep 30\n");
        constexpr std::chrono::milliseconds limit(500);
        // Ten times the limit is 5 seconds. This must stay below the default limit, or a shell
        // ended by the default could still come in before the timer and the test would prove
        // nothing.
        QVERIFY(10 * limit < LoginEnvironment::defaultOptions().timeLimit);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"outlived its time limit"_s));
        std::optional<Environment> env;
        QCoro::Task<> computing =
            LoginEnvironment::compute({shell, limit}).then([&env](const Environment& got) { env = got; });
        // Either condition ends the wait, because the computation may already be over by the time
        // the file is looked for.
        QVERIFY(EventWait::until([&] { return env || QFile::exists(shell + u".running"_s); }));
        // The timer is bound to this object and is dropped with it when the test returns, so it
        // cannot write to late after that variable is gone.
        QObject context;
        bool late = false;
        QTimer::singleShot(10 * limit, &context, [&late] { late = true; });
        QVERIFY(EventWait::until([&] { return env.has_value(); }));
        QVERIFY2(!late, "the shell outlived ten times its time limit");
    }

    void computedOnceForConcurrentCallers()
    {
        QTemporaryDir dir;
        const QString shell = dir.path() + u"/shell"_s;
        // Each start of the shell adds a line to the count file. The pause keeps the first run
        // going while the second caller arrives.
        writeExecutable(shell, (u"#!/bin/sh\necho run >> '"_s + dir.path() + u"/count'\nsleep 0.3\n"
                                u"export QM_LOGIN=once\n/bin/sh -c \"$3\"\n"_s).toUtf8());
        LoginEnvironment::setOptions({shell, std::chrono::seconds(10)});
        LoginEnvironment::reset();
        auto first = Shell::loginEnvironment();
        auto second = Shell::loginEnvironment();
        QCOMPARE(QCoro::waitFor(second).value(u"QM_LOGIN"_s), u"once"_s);
        QCOMPARE(QCoro::waitFor(first).value(u"QM_LOGIN"_s), u"once"_s);
        // This third call comes after the computation is over and must be answered from the stored
        // result.
        QCOMPARE(QCoro::waitFor(Shell::loginEnvironment()).value(u"QM_LOGIN"_s), u"once"_s);
        QFile count(dir.path() + u"/count"_s);
        QVERIFY(count.open(QIODevice::ReadOnly));
        QCOMPARE(count.readAll(), QByteArray("run\n"));
    }

    void whichTakesTheFirstExecutableOnThePath()
    {
        QTemporaryDir dir;
        for (const QString& sub : {u"a"_s, u"b"_s, u"c"_s})
            QDir(dir.path()).mkdir(sub);
        writeExecutable(dir.path() + u"/a/tool"_s, "#!/bin/sh\n", false); // not executable: passed over
        writeExecutable(dir.path() + u"/b/tool"_s, "#!/bin/sh\n");
        writeExecutable(dir.path() + u"/c/tool"_s, "#!/bin/sh\n");
        // A folder normally carries execute permission as well, so the search has to check for a
        // file and not just for that bit.
        QDir(dir.path()).mkdir(u"a/folder"_s);
        // Resetting with an environment puts it straight into the cache, so no shell runs. The
        // search meets a, an empty entry, b, c and a again: a/tool is not executable, so b/tool
        // wins over c/tool.
        LoginEnvironment::reset(Environment{
            {u"PATH"_s, dir.path() + u"/a::"_s + dir.path() + u"/b:"_s + dir.path() + u"/c:"_s + dir.path() + u"/a"_s}});
        QCOMPARE(QCoro::waitFor(Shell::which(u"tool"_s)), std::optional<QString>(dir.path() + u"/b/tool"_s));
        QCOMPARE(QCoro::waitFor(Shell::which(u"missing"_s)), std::nullopt);
        QCOMPARE(QCoro::waitFor(Shell::which(u"folder"_s)), std::nullopt);
        LoginEnvironment::reset(Environment{});
        QCOMPARE(QCoro::waitFor(Shell::which(u"tool"_s)), std::nullopt);
    }

    void cachedAndWhichNowNeverWaitForTheShell()
    {
        QTemporaryDir dir;
        const QString own = dir.path() + u"/own"_s;
        const QString login = dir.path() + u"/login"_s;
        QDir().mkpath(own);
        QDir().mkpath(login);
        writeExecutable(own + u"/own-tool"_s, "#!/bin/sh\n");
        writeExecutable(login + u"/tool"_s, "#!/bin/sh\n");
        const QString shell = dir.path() + u"/shell"_s;
        // The login PATH keeps /usr/bin:/bin so that the script finds sleep, since the
        // application's own PATH is about to hold nothing but the own folder.
        writeExecutable(shell, (u"#!/bin/sh\nexport PATH='"_s + login + u":/usr/bin:/bin'\nsleep 0.5\n"
                                u"/bin/sh -c \"$3\"\n"_s).toUtf8());
        const QByteArray ownPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(own));
        LoginEnvironment::setOptions({shell, std::chrono::seconds(10)});
        LoginEnvironment::reset();

        // While the shell runs, nothing is cached and the application's own PATH answers.
        auto pending = Shell::loginEnvironment();
        QCOMPARE(LoginEnvironment::cached(), std::nullopt);
        QCOMPARE(Shell::whichNow(u"own-tool"_s), std::optional<QString>(own + u"/own-tool"_s));
        QCOMPARE(Shell::whichNow(u"tool"_s), std::nullopt);

        const Environment computed = QCoro::waitFor(pending);
        // The application's PATH is restored before the next checks; from here on the answers must
        // come from the cached login environment.
        qputenv("PATH", ownPath);
        QCOMPARE(LoginEnvironment::cached(), std::optional(computed));
        QCOMPARE(Shell::whichNow(u"tool"_s), std::optional<QString>(login + u"/tool"_s));
        QCOMPARE(Shell::whichNow(u"own-tool"_s), std::nullopt);

        // A given environment replaces the cached one at once, and a reset without an argument
        // leaves the cache empty.
        LoginEnvironment::reset(Environment{{u"PATH"_s, own}});
        QCOMPARE(Shell::whichNow(u"own-tool"_s), std::optional<QString>(own + u"/own-tool"_s));
        LoginEnvironment::reset();
        QCOMPARE(LoginEnvironment::cached(), std::nullopt);
    }

    // Which shell it is depends on the account, so only what starting it by path requires is
    // checked.
    void loginShellIsAnExecutableAbsolutePath()
    {
        const QString shell = LoginEnvironment::loginShell();
        QVERIFY(QDir::isAbsolutePath(shell));
        QVERIFY(QFileInfo(shell).isExecutable());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated .moc has to be included here, after
// the class is complete.
QM_TEST(LoginEnvironmentTest)
#include "loginenvironment.moc"
