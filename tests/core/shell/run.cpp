#include "TestPrinters.h"
#include "TestRegistry.h"

#include "core/shell/LoginEnvironment.h"
#include "core/shell/Shell.h"
#include "TestIsolation.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

ShellResult runSync(QString executable, QStringList arguments, std::optional<QString> cwd = std::nullopt,
                    std::optional<Environment> env = std::nullopt)
{
    return QCoro::waitFor(Shell::run(executable, arguments, cwd, env));
}

Environment minimalEnvironment() { return {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}}; }

void writeExecutable(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

class ShellRunTest : public QObject {
    Q_OBJECT

private slots:
    void bareNamesAreFoundOnTheChildsSearchPath()
    {
        // The program lives only on the PATH given to the child, not on the application's.
        QTemporaryDir bin;
        writeExecutable(bin.path() + "/qm-echo-args", "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\"\n");
        const Environment env{{"PATH", bin.path() + ":/usr/bin:/bin"}};

        const ShellResult viaName = runSync("qm-echo-args", {"status", "-x"}, std::nullopt, env);
        QCOMPARE(viaName.end, ProcessEnd::exited(0));
        QCOMPARE(viaName.stdout, bin.path() + "/qm-echo-args|status|-x|");

        const ShellResult direct = runSync(bin.path() + "/qm-echo-args", {"a b"}, std::nullopt, env);
        QCOMPARE(direct.stdout, bin.path() + "/qm-echo-args|a b|");

        // A name missing from the search path is reported by env itself.
        const ShellResult missing = runSync("qm-no-such-program", {}, std::nullopt, env);
        QCOMPARE(missing.end, ProcessEnd::exited(127));
        QVERIFY(missing.stderr.contains("qm-no-such-program"));
    }

    void failureToStartIsReportedWithTheReason_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<std::optional<QString>>("cwd");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no such file") << "/nonexistent/program" << std::optional<QString>() << "No such file";
        QTest::newRow("not executable") << "<plain file>" << std::optional<QString>() << "Permission denied";
        QTest::newRow("missing folder") << "/bin/true" << std::optional<QString>("/nonexistent/folder")
                                        << "No such file";
    }

    void failureToStartIsReportedWithTheReason()
    {
        QFETCH(QString, executable);
        QFETCH(std::optional<QString>, cwd);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        if (executable == "<plain file>") {
            executable = dir.path() + "/plain";
            QFile plain(executable);
            QVERIFY(plain.open(QIODevice::WriteOnly));
        }
        const ShellResult result = runSync(executable, {}, cwd, minimalEnvironment());
        QCOMPARE(result.end, ProcessEnd::failedToStart());
        QCOMPARE(result.end.status(), -1);
        QCOMPARE(result.stdout, QString());
        QVERIFY2(result.stderr.contains(reason), qPrintable(result.stderr));
    }

    void outputsArriveWholeWithoutDeadlock()
    {
        // A megabyte on stderr first: a reader that only drains stdout would stall here.
        const QString script = "head -c 1048576 /dev/zero | tr '\\0' e >&2; "
                               "head -c 1048576 /dev/zero | tr '\\0' o; exit 3";
        const ShellResult result = runSync("/bin/sh", {"-c", script}, std::nullopt, minimalEnvironment());
        QCOMPARE(result.end, ProcessEnd::exited(3));
        QCOMPARE(result.stdout.size(), 1048576);
        QCOMPARE(result.stderr.size(), 1048576);
        QCOMPARE(result.stdout.count(u'o'), 1048576);
        QCOMPARE(result.stderr.count(u'e'), 1048576);
    }

    void outputIsUntrimmedAndInvalidUtf8BecomesReplacementCharacter()
    {
        const ShellResult result = runSync("/bin/sh", {"-c", "printf ' a\\377b\\n\\n'; printf 'caf\\303\\251' >&2"},
                                           std::nullopt, minimalEnvironment());
        QCOMPARE(result.stdout, QString(" a") + QChar(0xFFFD) + "b\n\n");
        QCOMPARE(result.stderr, QString::fromUtf8("café"));
    }

    void signalExitReportsTheSignalNumber_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<int>("number");
        QTest::newRow("interrupt") << "INT" << 2;
        QTest::newRow("terminate") << "TERM" << 15;
        QTest::newRow("kill") << "KILL" << 9;
    }

    void signalExitReportsTheSignalNumber()
    {
        QFETCH(QString, signal);
        QFETCH(int, number);
        const ShellResult result = runSync("/bin/sh", {"-c", "kill -" + signal + " $$; sleep 5"}, std::nullopt,
                                           minimalEnvironment());
        QCOMPARE(result.end, ProcessEnd::killed(number));
    }

    void childGetsFolderEnvironmentNullInputAndOwnGroup()
    {
        QTemporaryDir dir;
        const Environment env{{"PATH", "/usr/bin:/bin"}, {"QM_ONLY", "x=y"}};
        // stdin: cat ends at once on the null device; the group id equals the shell's own pid.
        const QString script = "pwd; cat; env | sort | tr '\\n' ' '; echo; "
                               "read -r _ _ _ _ pgid _ < /proc/$$/stat; [ \"$pgid\" = $$ ] && echo own-group";
        const ShellResult result = runSync("/bin/sh", {"-c", script}, dir.path(), env);
        QCOMPARE(result.end, ProcessEnd::exited(0));
        const QStringList lines = result.stdout.split('\n');
        QCOMPARE(lines.value(0), QDir(dir.path()).canonicalPath());
        // Exactly the given environment, plus what sh itself sets (PWD).
        QVERIFY2(lines.value(1).startsWith("PATH=/usr/bin:/bin PWD="), qPrintable(lines.value(1)));
        QVERIFY(lines.value(1).contains("QM_ONLY=x=y"));
        QVERIFY(!lines.value(1).contains("HOME="));
        QCOMPARE(lines.value(2), "own-group");
    }

    void defaultEnvironmentIsTheLoginEnvironment()
    {
        QTemporaryDir dir;
        writeExecutable(dir.path() + "/shell",
                        "#!/bin/sh\nexport QM_FROM_LOGIN=yes\nexec /bin/sh -c \"$3\"\n");
        LoginEnvironment::setOptions({dir.path() + "/shell", std::chrono::seconds(10)});
        LoginEnvironment::reset();
        const ShellResult result = runSync("/bin/sh", {"-c", "echo \"$QM_FROM_LOGIN:$PATH\""});
        LoginEnvironment::setOptions(LoginEnvironment::defaultOptions());
        LoginEnvironment::reset();
        QCOMPARE(result.end, ProcessEnd::exited(0));
        QVERIFY2(result.stdout.startsWith("yes:"), qPrintable(result.stdout));
        QVERIFY(result.stdout.contains(QDir::homePath() + "/.local/bin"));
    }

    void zshRunsTheCommandInTheLoginShell()
    {
        const ShellResult result =
            QCoro::waitFor(Shell::zsh("echo \"$0\"; exit 4", std::nullopt, minimalEnvironment()));
        QCOMPARE(result.end, ProcessEnd::exited(4));
        QCOMPARE(result.stdout.trimmed(), LoginEnvironment::loginShell());
    }
};

QM_TEST(ShellRunTest)
#include "run.moc"
