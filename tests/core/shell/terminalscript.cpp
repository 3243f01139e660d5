/*
 * Turns commands into script files, hands them to a terminal, and checks what lands on disk and
 * what gets launched. The path runs from a command and a title to a script in a private folder,
 * then to a terminal started with that script. The tests share the process environment and real
 * folders, so the runtime folder variable is put back after each one.
 */
#include "TestRegistry.h"

#include "core/shell/LoginEnvironment.h"
#include "core/shell/Shell.h"
#include "core/shell/TerminalScript.h"
#include "EventWait.h"
#include "RecordingLauncher.h"
#include "TestIsolation.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Uses lstat, so a link reports its own mode and not its target's. A failed call leaves the zeroed
// struct, and the resulting 0 can't pass for 0700.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TerminalScriptTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function, also a failed one, so the unset variable in the
    // last test can't leak into another.
    void cleanup() { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(TestIsolation::root() + u"/runtime"_s)); }

    void openInTerminalWritesAPrivateScriptAndRunsIt()
    {
        QTemporaryDir bin;
        QFile xterm(bin.path() + u"/xterm"_s);
        QVERIFY(xterm.open(QIODevice::WriteOnly));
        xterm.close();
        QVERIFY(xterm.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        RecordingLauncher fake;
        // The search path holds just the folder with the empty xterm, so a terminal installed on
        // the machine can't be picked instead.
        Environment env;
        env.insert(u"PATH"_s, bin.path());
        fake.setEnvironment(env);

        const QString folder = TestIsolation::root() + u"/runtime/quillmere"_s;
        const QString path = folder + u"/Sign-in-to-Codex.command"_s;
        Shell::openInTerminal(u"codex login\necho two"_s, u"Sign in to Codex"_s);

        const QString shell = LoginEnvironment::loginShell();
        // The single arg call fills both %1 places, the interpreter line and the closing exec.
        QCOMPARE(contents(path), (QString(u"#!%1 -l\nclear\necho \"Quillmere: Sign in to Codex\"\necho\n"
                                          u"codex login\necho two\necho\necho \"You can close this window.\"\n"
                                          u"exec %1\n"_s)
                                      .arg(shell)
                                      .toUtf8()));
        QCOMPARE(modeOf(folder), mode_t(0700));
        QCOMPARE(modeOf(path), mode_t(0700));
        QCOMPARE(fake.launches, (QList<RecordingLauncher::Launch>{
                                    {bin.path() + u"/xterm"_s, {u"-T"_s, u"Sign in to Codex"_s, u"-e"_s, path}}}));

        // The same title gives the same file name, so the second script must replace the first,
        // leaving one file.
        Shell::openInTerminal(u"codex logout"_s, u"Sign in to Codex"_s);
        QVERIFY(contents(path).contains("codex logout\n"));
        QVERIFY(!contents(path).contains("codex login"));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{u"Sign-in-to-Codex.command"_s});
    }

    void scriptRunsInTheLoginShell()
    {
        const auto path = TerminalScript::write(u"echo \"ran:$0\"; exit 0"_s, u"Run me"_s);
        QVERIFY(path);
        // Feed the closing shell an empty input so that it ends at once.
        QProcess run;
        run.setStandardInputFile(QProcess::nullDevice());
        run.start(*path, {});
        QVERIFY(run.waitForFinished(EventWait::defaultTimeoutMs));
        const QString out = QString::fromUtf8(run.readAllStandardOutput());
        QVERIFY2(out.contains(u"Quillmere: Run me\n\nran:"_s), qPrintable(out));
    }

    void fallbackFolderInTheTemporaryFolderMustBeOurOwn()
    {
        qunsetenv("XDG_RUNTIME_DIR");
        const QString expected = QDir::tempPath() + u"/quillmere-"_s + QString::number(::getuid());
        QDir(expected).removeRecursively();
        QFile::remove(expected);

        // A folder left with loose permissions is tightened.
        QVERIFY(QDir().mkpath(expected));
        // Qt permissions take one hex digit each for owner, user, group and other, so 0x7777 opens
        // the folder to everyone, mode 0777.
        QVERIFY(QFile::setPermissions(expected, QFileDevice::Permissions(0x7777)));
        QCOMPARE(TerminalScript::folder(), std::optional<QString>(expected));
        QCOMPARE(modeOf(expected), mode_t(0700));

        // Someone else's folder, or a link planted in its place, is refused.
        if (const passwd* nobody = ::getpwnam("nobody"); nobody && ::getuid() == 0) {
            // Giving the folder away needs root, so other users skip this case.
            QVERIFY(::chown(QFile::encodeName(expected).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
            QCOMPARE(TerminalScript::folder(), std::nullopt);
            QCOMPARE(TerminalScript::write(u"true"_s, u"Nope"_s), std::nullopt);
        }
        QVERIFY(QDir(expected).removeRecursively());
        QTemporaryDir elsewhere;
        // The target belongs to the current user, so ownership alone can't explain the refusal.
        // The name had to be freed first, as link fails on an existing one.
        QVERIFY(QFile::link(elsewhere.path(), expected));
        QCOMPARE(TerminalScript::folder(), std::nullopt);
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        QFile::remove(expected);
    }
};

QM_TEST(TerminalScriptTest)
#include "terminalscript.moc"
