/*
 * Runs real child processes and checks what comes back: how the process ended, its two outputs,
 * and the folder, environment, input and process group it was given. Nearly all cases go through
 * runSync, which blocks on the coroutine and returns one ShellResult. They pass a small fixed
 * environment, so the user's settings do not affect the result; the case without one shows that
 * the login environment is used instead.
 */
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

using namespace Qt::StringLiterals;

namespace {

// Leaving env out makes the run depend on the login environment, which may have to start a shell
// first. Tests that are not about this pass an environment of their own.
ShellResult runSync(QString executable, QStringList arguments, std::optional<QString> cwd = std::nullopt,
                    std::optional<Environment> env = std::nullopt)
{
    return QCoro::waitFor(Shell::run(executable, arguments, cwd, env));
}

// Holds just enough for sh to find tools such as head, tr and sleep.
Environment minimalEnvironment() { return {{u"PATH"_s, u"/usr/bin:/bin"_s}}; }

void writeExecutable(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

// There is no cleanup slot here, so a test that changes the process-wide login options must put
// them back itself.
class ShellRunTest : public QObject {
    Q_OBJECT

private slots:
    void bareNamesAreFoundOnTheChildsSearchPath()
    {
        // The program lives only on the PATH given to the child, not on the application's.
        QTemporaryDir bin;
        // printf repeats its format for each argument, so every argument is followed by a bar and
        // its borders stay visible. $0 shows the path under which the program was found.
        writeExecutable(bin.path() + u"/qm-echo-args"_s, "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\"\n");
        const Environment env{{u"PATH"_s, bin.path() + u":/usr/bin:/bin"_s}};

        // The argument -x must reach the program and not be taken as an option of env, which looks
        // up bare names.
        const ShellResult viaName = runSync(u"qm-echo-args"_s, {u"status"_s, u"-x"_s}, std::nullopt, env);
        QCOMPARE(viaName.end, ProcessEnd::exited(0));
        QCOMPARE(viaName.stdout, bin.path() + u"/qm-echo-args|status|-x|"_s);

        // A path with a slash needs no lookup. The argument with a space arrives as one, giving a
        // b| and not a|b|.
        const ShellResult direct = runSync(bin.path() + u"/qm-echo-args"_s, {u"a b"_s}, std::nullopt, env);
        QCOMPARE(direct.stdout, bin.path() + u"/qm-echo-args|a b|"_s);

        // A name missing from the search path is reported by env itself.
        const ShellResult missing = runSync(u"qm-no-such-program"_s, {}, std::nullopt, env);
        // The process that started was env, so this counts as a normal exit, with 127 for a
        // command not found, and not as a failure to start.
        QCOMPARE(missing.end, ProcessEnd::exited(127));
        QVERIFY(missing.stderr.contains(u"qm-no-such-program"_s));
    }

    void failureToStartIsReportedWithTheReason_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<std::optional<QString>>("cwd");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no such file") << "/nonexistent/program" << std::optional<QString>() << "No such file";
        // The temporary folder does not exist yet when the rows are built, so this placeholder is
        // swapped for a real path in the test.
        QTest::newRow("not executable") << "<plain file>" << std::optional<QString>() << "Permission denied";
        // The program itself exists; the failure comes from entering the working folder, and it is
        // reported in the same way.
        QTest::newRow("missing folder") << u"/bin/true"_s << std::optional<QString>(u"/nonexistent/folder"_s)
                                        << "No such file";
    }

    void failureToStartIsReportedWithTheReason()
    {
        QFETCH(QString, executable);
        QFETCH(std::optional<QString>, cwd);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        if (executable == u"<plain file>"_s) {
            executable = dir.path() + u"/plain"_s;
            QFile plain(executable);
            // Opening for writing creates an empty file without execute permission, which is all
            // this row needs.
            QVERIFY(plain.open(QIODevice::WriteOnly));
        }
        const ShellResult result = runSync(executable, {}, cwd, minimalEnvironment());
        QCOMPARE(result.end, ProcessEnd::failedToStart());
        // No process existed to give a status or write output, so the status is -1 and the
        // system's reason takes the place of the error output.
        QCOMPARE(result.end.status(), -1);
        QCOMPARE(result.stdout, QString());
        QVERIFY2(result.stderr.contains(reason), qPrintable(result.stderr));
    }

    void outputsArriveWholeWithoutDeadlock()
    {
        // A megabyte on stderr first: a reader that only drains stdout would stall here.
        const QString script = u"head -c 1048576 /dev/zero | tr '\\0' e >&2; "
                               u"head -c 1048576 /dev/zero | tr '\\0' o; exit 3"_s;
        const ShellResult result = runSync(u"/bin/sh"_s, {u"-c"_s, script}, std::nullopt, minimalEnvironment());
        QCOMPARE(result.end, ProcessEnd::exited(3));
        QCOMPARE(result.stdout.size(), 1048576);
        QCOMPARE(result.stderr.size(), 1048576);
        // Each byte is one ASCII character, so size and count agree only if nothing was lost and
        // the two streams were not mixed.
        QCOMPARE(result.stdout.count(u'o'), 1048576);
        QCOMPARE(result.stderr.count(u'e'), 1048576);
    }

    void outputIsUntrimmedAndInvalidUtf8BecomesReplacementCharacter()
    {
        // Octal 377 is the byte 0xFF, which never occurs in UTF-8 and becomes a single U+FFFD. 303
        // 251 is C3 A9, the two bytes of é. The leading space and both newlines must survive.
        const ShellResult result = runSync(u"/bin/sh"_s, {u"-c"_s, u"printf ' a\\377b\\n\\n'; printf 'caf\\303\\251' >&2"_s},
                                           std::nullopt, minimalEnvironment());
        QCOMPARE(result.stdout, QString(u" a"_s) + QChar(0xFFFD) + u"b\n\n"_s);
        QCOMPARE(result.stderr, u"café"_s);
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
        // The shell signals itself through $$. If it survived, it would sleep and then exit
        // normally, which is not equal to killed. This also requires that the child does not start
        // with the signal ignored.
        const ShellResult result = runSync(u"/bin/sh"_s, {u"-c"_s, u"kill -"_s + signal + u" $$; sleep 5"_s}, std::nullopt,
                                           minimalEnvironment());
        QCOMPARE(result.end, ProcessEnd::killed(number));
    }

    void childGetsFolderEnvironmentNullInputAndOwnGroup()
    {
        QTemporaryDir dir;
        const Environment env{{u"PATH"_s, u"/usr/bin:/bin"_s}, {u"QM_ONLY"_s, u"x=y"_s}};
        // stdin: cat ends at once on the null device; the group id equals the shell's own pid.
        const QString script = u"pwd; cat; env | sort | tr '\\n' ' '; echo; "
                               u"read -r _ _ _ _ pgid _ < /proc/$$/stat; [ \"$pgid\" = $$ ] && echo own-group"_s;
        // The script prints three lines: the folder, the sorted environment joined by spaces, and
        // own-group. The group id is the fifth field of /proc/$$/stat. A cat that read any input
        // would shift the later lines.
        const ShellResult result = runSync(u"/bin/sh"_s, {u"-c"_s, script}, dir.path(), env);
        QCOMPARE(result.end, ProcessEnd::exited(0));
        const QStringList lines = result.stdout.split(u'\n');
        // The temporary path may contain symbolic links, so it is compared in resolved form.
        QCOMPARE(lines.value(0), QDir(dir.path()).canonicalPath());
        // Exactly the given environment, plus what sh itself sets (PWD).
        QVERIFY2(lines.value(1).startsWith(u"PATH=/usr/bin:/bin PWD="_s), qPrintable(lines.value(1)));
        QVERIFY(lines.value(1).contains(u"QM_ONLY=x=y"_s));
        // HOME is normally set for the application, so its absence shows that the given
        // environment replaces the inherited one instead of adding to it.
        QVERIFY(!lines.value(1).contains(u"HOME="_s));
        QCOMPARE(lines.value(2), u"own-group"_s);
    }

    void defaultEnvironmentIsTheLoginEnvironment()
    {
        QTemporaryDir dir;
        writeExecutable(dir.path() + u"/shell"_s,
                        "#!/bin/sh\nexport QM_FROM_LOGIN=yes\nexec /bin/sh -c \"$3\"\n");
        LoginEnvironment::setOptions({dir.path() + u"/shell"_s, std::chrono::seconds(10)});
        LoginEnvironment::reset();
        const ShellResult result = runSync(u"/bin/sh"_s, {u"-c"_s, u"echo \"$QM_FROM_LOGIN:$PATH\""_s});
        // Options and cache are restored before the checks, because a failing check returns from
        // the test at once and would leave the script in place as login shell for later tests.
        LoginEnvironment::setOptions(LoginEnvironment::defaultOptions());
        LoginEnvironment::reset();
        QCOMPARE(result.end, ProcessEnd::exited(0));
        QVERIFY2(result.stdout.startsWith(u"yes:"_s), qPrintable(result.stdout));
        // The tool folders were added to the login PATH before the child received it.
        QVERIFY(result.stdout.contains(QDir::homePath() + u"/.local/bin"_s));
    }

    void aCommandLineRunsInTheLoginShell()
    {
        // With -c and no further arguments, $0 is the name the shell was started under, so echoing
        // it reveals which shell ran the line. The exit status 4 must come through unchanged.
        const ShellResult result = QCoro::waitFor(
            Shell::runInLoginShell(u"echo \"$0\"; exit 4"_s, std::nullopt, minimalEnvironment()));
        QCOMPARE(result.end, ProcessEnd::exited(4));
        QCOMPARE(result.stdout.trimmed(), LoginEnvironment::loginShell());
    }
};

QM_TEST(ShellRunTest)
#include "run.moc"
