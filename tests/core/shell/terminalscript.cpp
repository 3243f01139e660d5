#include "TestRegistry.h"

#include "core/shell/LoginEnvironment.h"
#include "core/shell/Shell.h"
#include "core/shell/TerminalScript.h"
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

namespace {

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
    void cleanup() { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(TestIsolation::root() + "/runtime")); }

    void openInTerminalWritesAPrivateScriptAndRunsIt()
    {
        QTemporaryDir bin;
        QFile xterm(bin.path() + "/xterm");
        QVERIFY(xterm.open(QIODevice::WriteOnly));
        xterm.close();
        QVERIFY(xterm.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        RecordingLauncher fake;
        Environment env;
        env.insert("PATH", bin.path());
        fake.setEnvironment(env);

        const QString folder = TestIsolation::root() + "/runtime/quillmere";
        const QString path = folder + "/Sign-in-to-Codex.command";
        Shell::openInTerminal("codex login\necho two", "Sign in to Codex");

        const QString shell = LoginEnvironment::loginShell();
        QCOMPARE(contents(path), (QString("#!%1 -l\nclear\necho \"Quillmere: Sign in to Codex\"\necho\n"
                                          "codex login\necho two\necho\necho \"You can close this window.\"\n"
                                          "exec %1\n")
                                      .arg(shell)
                                      .toUtf8()));
        QCOMPARE(modeOf(folder), mode_t(0700));
        QCOMPARE(modeOf(path), mode_t(0700));
        QCOMPARE(fake.launches, (QList<RecordingLauncher::Launch>{
                                    {bin.path() + "/xterm", {"-T", "Sign in to Codex", "-e", path}}}));

        Shell::openInTerminal("codex logout", "Sign in to Codex");
        QVERIFY(contents(path).contains("codex logout\n"));
        QVERIFY(!contents(path).contains("codex login"));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"Sign-in-to-Codex.command"});
    }

    void scriptRunsInTheLoginShell()
    {
        const auto path = TerminalScript::write("echo \"ran:$0\"; exit 0", "Run me");
        QVERIFY(path);
        // Feed the closing shell an empty input so that it ends at once.
        QProcess run;
        run.setStandardInputFile(QProcess::nullDevice());
        run.start(*path, {});
        QVERIFY(run.waitForFinished(20000));
        const QString out = QString::fromUtf8(run.readAllStandardOutput());
        QVERIFY2(out.contains("Quillmere: Run me\n\nran:"), qPrintable(out));
    }

    void fallbackFolderInTheTemporaryFolderMustBeOurOwn()
    {
        qunsetenv("XDG_RUNTIME_DIR");
        const QString expected = QDir::tempPath() + "/quillmere-" + QString::number(::getuid());
        QDir(expected).removeRecursively();
        QFile::remove(expected);

        // A folder left with loose permissions is tightened.
        QVERIFY(QDir().mkpath(expected));
        QVERIFY(QFile::setPermissions(expected, QFileDevice::Permissions(0x7777)));
        QCOMPARE(TerminalScript::folder(), std::optional<QString>(expected));
        QCOMPARE(modeOf(expected), mode_t(0700));

        // Someone else's folder, or a link planted in its place, is refused.
        if (const passwd* nobody = ::getpwnam("nobody"); nobody && ::getuid() == 0) {
            QVERIFY(::chown(QFile::encodeName(expected).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
            QCOMPARE(TerminalScript::folder(), std::nullopt);
            QCOMPARE(TerminalScript::write("true", "Nope"), std::nullopt);
        }
        QVERIFY(QDir(expected).removeRecursively());
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), expected));
        QCOMPARE(TerminalScript::folder(), std::nullopt);
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        QFile::remove(expected);
    }
};

QM_TEST(TerminalScriptTest)
#include "terminalscript.moc"
