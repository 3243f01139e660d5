/*
 * Runs TerminalProcess against real child programs and judges it by what they print and by whether
 * they leave the process table. A Transcript gathers the output as text, fakeShell builds the
 * launch request that the tests vary, and reaped asks the kernel about a pid. Output arrives
 * through the event loop, so each answer to a start, a resize or a write is polled for with a
 * timeout. Where output matters, the transcript is connected before start, so that nothing printed
 * early is lost.
 */
#include "TestRegistry.h"

#include "core/terminal/TerminalProcess.h"
#include "EventWait.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Everything a process printed, as text.
struct Transcript {
    // The lambda keeps this, so a Transcript must stay where it was built and not be copied or
    // moved.
    explicit Transcript(TerminalProcess& process)
    {
        QObject::connect(&process, &TerminalProcess::received, &process,
                         [this](const QByteArray& bytes) { text += QString::fromUtf8(bytes); });
    }
    QString text;
};

TerminalProcess::Launch fakeShell(const QString& folder, QStringList arguments = {u"-l"_s})
{
    TerminalProcess::Launch launch;
    launch.program = QString::fromUtf8(QUILLMERE_FAKE_SHELL);
    // The leading dash is the Unix way to tell a shell that it is a login shell, so argument 0
    // differs from the program's path.
    launch.argument0 = u"-fakeshell"_s;
    launch.arguments = arguments;
    launch.environment = {u"TERM=xterm-256color"_s, u"COLORTERM=truecolor"_s,
                          u"QUILLMERE_WORKSPACE_PATH=/some/where"_s};
    launch.workingDirectory = folder;
    return launch;
}

// Gone for good: not running, not a zombie, nothing left in its group.
bool reaped(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH && ::kill(-pid, 0) != 0; }

} // namespace

class TerminalProcessTest : public QObject {
    Q_OBJECT

private slots:
    // The altered signal state is undone right after start and before its result is checked: a
    // failing QVERIFY returns from the method, and later tests would run with SIGPIPE ignored and
    // SIGUSR2 blocked.
    void startsCleanInItsFolderAndFollowsResizes()
    {
        QTemporaryDir folder;
        // What the application leaks if the start is careless: a descriptor without
        // close-on-exec, an ignored signal and a blocked one.
        const int leaked = ::open("/dev/null", O_RDONLY);
        // The child is meant to have 0, 1 and 2, so only a higher number can show up as an extra
        // one in its list.
        QVERIFY(leaked > 2);
        // An ignored signal stays ignored across exec, while a handler function would be reset to
        // the default, so only ignoring can reach the shell.
        const auto previousPipe = ::signal(SIGPIPE, SIG_IGN);
        sigset_t block, previousMask;
        sigemptyset(&block);
        sigaddset(&block, SIGUSR2);
        ::pthread_sigmask(SIG_BLOCK, &block, &previousMask);

        TerminalProcess process;
        Transcript out(process);
        const auto error = process.start(fakeShell(folder.path()), 24, 80);

        ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
        ::signal(SIGPIPE, previousPipe);
        ::close(leaked);
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        // The checks below look only once, so they rely on the shell having printed its report by
        // the time it says "ready".
        QTRY_VERIFY_WITH_TIMEOUT(out.text.contains(u"ready"_s), EventWait::defaultTimeoutMs);

        QVERIFY2(out.text.contains(u"argv:-fakeshell|-l\r\n"_s), qPrintable(out.text));
        // The system reports a working directory with its links resolved, so the temporary folder
        // is compared by its canonical path.
        QVERIFY(out.text.contains(u"cwd:"_s + QDir(folder.path()).canonicalPath() + u"\r\n"_s));
        QVERIFY(out.text.contains(u"TERM:xterm-256color\r\n"_s));
        QVERIFY(out.text.contains(u"COLORTERM:truecolor\r\n"_s));
        QVERIFY(out.text.contains(u"QUILLMERE_WORKSPACE_PATH:/some/where\r\n"_s));
        QVERIFY(out.text.contains(u"fds:0,1,2\r\n"_s));
        QVERIFY(out.text.contains(u"ignored:\r\n"_s));
        QVERIFY(out.text.contains(u"blocked:\r\n"_s));
        QVERIFY(out.text.contains(u"size:24x80\r\n"_s));

        process.resize(30, 100);
        QTRY_VERIFY_WITH_TIMEOUT(out.text.contains(u"size:30x100\r\n"_s), EventWait::defaultTimeoutMs);

        // In its usual mode a terminal acts on 0x03 as an interrupt and on 0x7f as an erase. The
        // expected 6162037f is the same four bytes in hex, so both came through as plain input.
        process.write(QByteArray("ab\x03\x7f"));
        QTRY_VERIFY_WITH_TIMEOUT(out.text.contains(u"in:6162037f"_s), EventWait::defaultTimeoutMs);
        process.terminate();
    }

    void refusesWhatCannotRun_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("missing") << u"/no/such/shell"_s;
        // A folder exists and normally has its execute bits set, so testing for that permission
        // alone would accept it.
        QTest::newRow("a folder") << u"/tmp"_s;
        QTest::newRow("not executable") << u"plain.txt"_s; // made in the test's folder
        QTest::newRow("empty") << QString();
    }

    void refusesWhatCannotRun()
    {
        QFETCH(QString, program);
        QTemporaryDir folder;
        // The row can hold only a bare name, because the folder it belongs to does not exist until
        // the test runs.
        if (program == u"plain.txt"_s) {
            program = folder.filePath(program);
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        TerminalProcess process;
        TerminalProcess::Launch launch = fakeShell(folder.path());
        launch.program = program;
        const auto error = process.start(launch, 24, 80);
        QVERIFY(error);
        // An empty string is contained in every string, so for the "empty" row this adds nothing
        // to the check that there is an error.
        QVERIFY(error->contains(program));
        QCOMPARE(process.pid(), pid_t(0));
        QVERIFY(!process.isRunning());
    }

    void terminateEndsAndReapsTheShell_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("destroyAtOnce");
        QTest::newRow("bash -il") << u"/bin/bash"_s << QStringList{u"-il"_s} << false;
        QTest::newRow("ignores hang-up and terminate")
            << QString::fromUtf8(QUILLMERE_FAKE_SHELL) << QStringList{u"--ignore-hangup"_s} << false;
        // The object is deleted straight after terminate, so the end of the shell must not depend
        // on it living on.
        QTest::newRow("ignores them, terminal gone at once")
            << QString::fromUtf8(QUILLMERE_FAKE_SHELL) << QStringList{u"--ignore-hangup"_s} << true;
    }

    void terminateEndsAndReapsTheShell()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(bool, destroyAtOnce);
        QTemporaryDir folder;
        auto* process = new TerminalProcess;
        Transcript out(*process);
        TerminalProcess::Launch launch = fakeShell(folder.path(), arguments);
        launch.program = program;
        // HOME is the empty temporary folder, so bash finds no personal start-up files there.
        launch.environment << u"HOME="_s + folder.path() << u"PATH=/usr/bin:/bin"_s;
        QVERIFY(!process->start(launch, 24, 80));
        // Kept aside because the object may be gone by the time the pid is checked.
        const pid_t pid = process->pid();
        // Up and reading commands, with its handlers in place (the echo of the command line
        // itself holds no "ready").
        process->write(QByteArray("echo re''ady\r"));
        QTRY_VERIFY_WITH_TIMEOUT(out.text.contains(u"ready"_s), EventWait::defaultTimeoutMs);
        QSignalSpy exited(process, &TerminalProcess::exited);

        process->terminate();
        if (destroyAtOnce)
            delete process;
        // Without the kill a shell that ignores its hang-up never goes, so a generous wait
        // still proves it.
        QTRY_VERIFY_WITH_TIMEOUT(reaped(pid), EventWait::defaultTimeoutMs);
        if (!destroyAtOnce) {
            // Read only where the process object still lives; the exit must be reported once, not
            // once per signal sent.
            QCOMPARE(exited.size(), 1);
            QVERIFY(!process->isRunning());
            delete process;
        }
    }
};

QM_TEST(TerminalProcessTest)
#include "process.moc"
