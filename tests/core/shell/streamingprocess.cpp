#include "EventWait.h"
#include "ProcessScan.h"
#include "TestPrinters.h"
#include "TestRegistry.h"

#include "core/shell/ChildGroups.h"
#include "core/shell/StreamingProcess.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <ctime>
#include <malloc.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// What a run delivered, in order: each line, then how it ended and the stderr text.
struct Recording {
    QStringList lines;
    std::optional<ProcessEnd> status;
    QString stderrTail;
    int exits = 0;
    bool linesAfterExit = false;
};

std::unique_ptr<StreamingProcess> shell(const QString& script, const QString& cwd = u"/"_s)
{
    return std::make_unique<StreamingProcess>(u"/bin/sh"_s, QStringList{u"-c"_s, script},
                                              cwd, Environment{{u"PATH"_s, u"/usr/bin:/bin"_s}});
}

std::shared_ptr<Recording> start(StreamingProcess& process)
{
    auto rec = std::make_shared<Recording>();
    const auto failure = QCoro::waitFor(process.start(
        [rec](const QString& line) {
            if (rec->status)
                rec->linesAfterExit = true;
            rec->lines << line;
        },
        [rec](const ProcessEnd& end, const QString& tail) {
            rec->status = end;
            rec->stderrTail = tail;
            ++rec->exits;
        }));
    if (failure)
        qWarning("start failed: %s", qPrintable(*failure));
    return rec;
}

bool processGone(qint64 pid)
{
    // A zombie waiting for its reaper counts as gone.
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

QByteArray programOf(qint64 pid)
{
    QFile comm(u"/proc/%1/comm"_s.arg(pid));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

// Processor time of the calling thread, in nanoseconds.
qint64 threadTime()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

using namespace Qt::StringLiterals;

class StreamingProcessTest : public QObject {
    Q_OBJECT

private slots:
    void linesArriveInOrderBeforeTheExit_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<ProcessEnd>("status");
        QTest::newRow("empty lines dropped, last line without line feed")
            << u"printf 'a\\n\\nb'"_s << QStringList{u"a"_s, u"b"_s} << ProcessEnd::exited(0);
        QTest::newRow("line split across reads") << u"printf ab; sleep 0.2; printf 'c\\n'; exit 5"_s
                                                 << QStringList{u"abc"_s} << ProcessEnd::exited(5);
        QTest::newRow("carriage return kept") << u"printf 'x\\r\\n'"_s << QStringList{u"x\r"_s} << ProcessEnd::exited(0);
        QTest::newRow("invalid utf-8") << "printf 'a\\377b\\n\\303\\251'"
                                       << QStringList{QString(u"a"_s) + QChar(0xFFFD) + u"b"_s, u"é"_s}
                                       << ProcessEnd::exited(0);
        QTest::newRow("many lines") << "i=0; while [ $i -lt 2000 ]; do echo line$i; i=$((i+1)); done"
                                    << [] {
                                           QStringList l;
                                           for (int i = 0; i < 2000; ++i)
                                               l << u"line%1"_s.arg(i);
                                           return l;
                                       }()
                                    << ProcessEnd::exited(0);
        QTest::newRow("interrupted by a signal")
            << u"echo before; kill -INT $$; sleep 5"_s << QStringList{u"before"_s} << ProcessEnd::killed(SIGINT);
    }

    void linesArriveInOrderBeforeTheExit()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, lines);
        QFETCH(ProcessEnd, status);
        auto process = shell(script);
        auto rec = start(*process);
        QTRY_COMPARE_WITH_TIMEOUT(rec->exits, 1, EventWait::defaultTimeoutMs);
        QCOMPARE(rec->lines, lines);
        QCOMPARE(rec->status, status);
        QVERIFY(!rec->linesAfterExit);
        QVERIFY(!process->isRunning());
        QTest::qWait(50);
        QCOMPARE(rec->exits, 1);
    }

    void firstLineArrivesWhileTheChildRuns()
    {
        auto process = shell(u"echo ready; exec sleep 30"_s);
        auto rec = start(*process);
        QTRY_COMPARE_WITH_TIMEOUT(rec->lines, QStringList{u"ready"_s}, EventWait::defaultTimeoutMs);
        QVERIFY(!rec->status);
        QVERIFY(process->isRunning());
        // The shell catches the interrupt and, between the line and starting its command,
        // can swallow it; the program it becomes dies of it.
        QTRY_COMPARE_WITH_TIMEOUT(programOf(process->processId()), QByteArray("sleep"), EventWait::defaultTimeoutMs);
        process->stop();
        QTRY_COMPARE_WITH_TIMEOUT(rec->status, std::optional(ProcessEnd::killed(SIGINT)), EventWait::defaultTimeoutMs);
    }

    void stderrKeepsItsLast8000Bytes()
    {
        // 2000 x "abcd" then "WXYZ" plus 5 bytes more: the front is cut.
        auto process = shell(u"i=0; while [ $i -lt 2500 ]; do printf abcd; i=$((i+1)); done >&2; "
                             u"sleep 1; printf 'end' >&2; exit 3"_s);
        auto rec = start(*process);
        QTRY_COMPARE_WITH_TIMEOUT(rec->exits, 1, EventWait::defaultTimeoutMs);
        QCOMPARE(rec->status, ProcessEnd::exited(3));
        QCOMPARE(rec->stderrTail.size(), 8000);
        QVERIFY(rec->stderrTail.endsWith(u"abcdend"_s));
        QVERIFY(rec->stderrTail.startsWith(u"dabcd"_s));
    }

    void missingProgramFailsToStartWithoutCallbacks_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("cwd");
        QTest::newRow("no such file") << "/nonexistent/program" << "/";
        QTest::newRow("missing folder") << "/bin/true" << "/nonexistent/folder";
    }

    void missingProgramFailsToStartWithoutCallbacks()
    {
        QFETCH(QString, executable);
        QFETCH(QString, cwd);
        StreamingProcess process(executable, {}, cwd, {});
        int calls = 0;
        const auto failure = QCoro::waitFor(
            process.start([&](const QString&) { ++calls; }, [&](const ProcessEnd&, const QString&) { ++calls; }));
        QVERIFY(failure);
        QVERIFY2(failure->contains(u"No such file"_s), qPrintable(*failure));
        QTest::qWait(100);
        QCOMPARE(calls, 0);
        QVERIFY(!process.isRunning());
        process.stop(); // nothing to stop
    }

    void stopEscalatesUntilTheChildEnds_data()
    {
        QTest::addColumn<QString>("traps");
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("earliestMs");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("traps the interrupt")
            << u"trap 'echo got-int' INT"_s << SIGTERM << 2500 << QStringList{u"ready"_s, u"got-int"_s};
        QTest::newRow("traps the interrupt and the terminate")
            << u"trap 'echo got-int' INT; trap 'echo got-term' TERM"_s << SIGKILL << 5500
            << QStringList{u"ready"_s, u"got-int"_s, u"got-term"_s};
    }

    // The ending step comes on time: a timer of this thread set for the same delay right
    // after the stop's own fires after it, and by then the step's signal has reached the
    // child, however late a loaded machine runs either. Timers never fire early.
    void stopEscalatesUntilTheChildEnds()
    {
        QFETCH(QString, traps);
        QFETCH(int, signal);
        QFETCH(int, earliestMs);
        QFETCH(QStringList, lines);
        auto process = shell(traps + u"; echo ready; while :; do sleep 0.1; done"_s);
        auto rec = start(*process);
        QTRY_COMPARE_WITH_TIMEOUT(rec->lines, QStringList{u"ready"_s}, EventWait::defaultTimeoutMs);
        const qint64 pid = process->processId();
        QElapsedTimer timer;
        timer.start();
        process->stop();
        // The signal that ends the child: what it traps leaves no trace once taken.
        std::optional<bool> onTime;
        QObject steps;
        QTimer::singleShot(ChildGroups::terminateDelayMs, &steps, [&] {
            if (signal == SIGTERM)
                onTime = ProcessScan::signalled(pid_t(pid), SIGTERM);
            else
                QTimer::singleShot(ChildGroups::killDelayMs, &steps,
                                   [&] { onTime = ProcessScan::signalled(pid_t(pid), SIGKILL); });
        });
        QVERIFY(EventWait::until([&] { return rec->exits == 1 && onTime; }));
        QVERIFY2(*onTime, "the ending signal came late");
        QVERIFY2(timer.elapsed() >= earliestMs, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(rec->status, ProcessEnd::killed(signal));
        QCOMPARE(rec->lines, lines);
        process->stop(); // after the exit: nothing happens
    }

    void stopReachesWhatTheChildStarted_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<int>("earliestMs");
        // A non-interactive shell's background job ignores the interrupt; the shell itself
        // dies of it at once, and the terminate three seconds later ends what it left behind,
        // or the kill after that.
        QTest::newRow("ignores the interrupt") << u"sleep 100"_s << 2500;
        QTest::newRow("ignores the terminate too") << u"(trap '' TERM; exec sleep 100)"_s << 5500;
    }

    void stopReachesWhatTheChildStarted()
    {
        QFETCH(QString, job);
        QFETCH(int, earliestMs);
        auto process = shell(job + u" & echo $!; wait"_s);
        auto rec = start(*process);
        QTRY_COMPARE_WITH_TIMEOUT(rec->lines.size(), 1, EventWait::defaultTimeoutMs);
        const qint64 grandchild = rec->lines.first().toLongLong();
        QVERIFY(grandchild > 0);
        // Its signals are set once it runs sleep; an interrupt before that could end it.
        QTRY_COMPARE_WITH_TIMEOUT(programOf(grandchild), QByteArray("sleep"), EventWait::defaultTimeoutMs);
        QElapsedTimer timer;
        timer.start();
        process->stop();
        // The exit says the run is over only once nothing of it is left. Only the escalation
        // ends the job well before its own 100 s; the rest is room for a loaded machine.
        QTRY_COMPARE_WITH_TIMEOUT(rec->exits, 1, earliestMs + 60000);
        QVERIFY(processGone(grandchild));
        QVERIFY2(timer.elapsed() >= earliestMs, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(rec->status, ProcessEnd::killed(SIGINT));
    }

    void droppingTheHandleKeepsDeliveringLinesAndExit()
    {
        QTemporaryDir dir;
        auto process = shell(u"echo first; while [ ! -e go ]; do sleep 0.05; done; "
                             u"echo second; printf last; echo oops >&2; exit 4"_s,
                             dir.path());
        auto rec = start(*process);
        QTRY_COMPARE_WITH_TIMEOUT(rec->lines, QStringList{u"first"_s}, EventWait::defaultTimeoutMs);
        const qint64 pid = process->processId();
        QVERIFY(pid > 0);
        process.reset(); // the child keeps running
        QVERIFY(!processGone(pid));
        QFile go(dir.path() + u"/go"_s);
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        QTRY_COMPARE_WITH_TIMEOUT(rec->exits, 1, EventWait::defaultTimeoutMs);
        QCOMPARE(rec->lines, (QStringList{u"first"_s, u"second"_s, u"last"_s}));
        QCOMPARE(rec->status, ProcessEnd::exited(4));
        QCOMPARE(rec->stderrTail, u"oops\n"_s);
    }

    void handlerThatSpinsAnEventLoopKeepsTheOrder()
    {
        // The first line's handler waits while the rest of the output and the exit arrive.
        auto process = shell(u"printf 'one\\ntwo\\n'; sleep 0.1; echo three; exit 6"_s);
        QStringList events;
        const auto failure = QCoro::waitFor(process->start(
            [&](const QString& line) {
                events << line;
                if (line == u"one"_s)
                    QTest::qWait(600);
            },
            [&](const ProcessEnd& end, const QString&) { events << end.description(); }));
        QVERIFY(!failure);
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 4, EventWait::defaultTimeoutMs);
        QCOMPARE(events, (QStringList{u"one"_s, u"two"_s, u"three"_s, u"exited with code 6"_s}));
    }

    void environmentAndFolderAreTheGivenOnes()
    {
        QTemporaryDir dir;
        StreamingProcess process(u"/bin/sh"_s, {u"-c"_s, u"pwd; echo \"$QM_VAR:${HOME:-nohome}\"; cat; echo done"_s},
                                 dir.path(), {{u"QM_VAR"_s, u"v=1"_s}});
        auto rec = start(process);
        QTRY_COMPARE_WITH_TIMEOUT(rec->exits, 1, EventWait::defaultTimeoutMs);
        QCOMPARE(rec->lines, (QStringList{QDir(dir.path()).canonicalPath(), u"v=1:nohome"_s, u"done"_s}));
    }

    void aLineThatNeverEndsArrivesInWholeCharacterPieces()
    {
        // One ASCII byte first, so that a cut at 1 MiB falls inside a two-byte character.
        auto process = shell(u"printf a; yes é | head -n 1300000 | tr -d '\\n'; printf '\\nend\\n'"_s);
        const auto rec = start(*process);
        QTRY_VERIFY_WITH_TIMEOUT(rec->status.has_value(), EventWait::defaultTimeoutMs);
        QVERIFY(rec->lines.size() >= 4);
        QCOMPARE(rec->lines.last(), u"end"_s);
        const QStringList pieces = rec->lines.mid(0, rec->lines.size() - 1);
        for (const QString& piece : pieces) {
            QVERIFY(piece.toUtf8().size() <= 1024 * 1024);
            QVERIFY(!piece.contains(QChar(QChar::ReplacementCharacter)));
        }
        QCOMPARE(pieces.join(QString()), u"a"_s + QString(1300000, QChar(0xE9)));
    }

    void longLinesAreCutOrSkippedWhole_data()
    {
        // Limits of 1000 bytes; `x1500` is a run of 1500 "x" that arrives in one read,
        // `x3x600` one that arrives in three reads.
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("skip");
        QTest::addColumn<QStringList>("lines");
        const QString x1500 = u"head -c 1500 /dev/zero | tr '\\0' x"_s;
        const QString x3x600 = u"for i in 1 2 3; do head -c 600 /dev/zero | tr '\\0' x; sleep 0.1; done"_s;
        const bool cut = false, drop = true;
        QTest::newRow("cut, one read") << u"echo a; %1; printf '\\nb\\n'"_s.arg(x1500) << cut
                                       << QStringList{u"a"_s, QString(1000, u'x'), QString(500, u'x'), u"b"_s};
        QTest::newRow("cut, many reads") << u"echo a; %1; printf '\\nb\\n'"_s.arg(x3x600) << cut
                                         << QStringList{u"a"_s, QString(1000, u'x'), QString(800, u'x'), u"b"_s};
        QTest::newRow("skipped, one read") << u"echo a; %1; printf '\\nb\\n'"_s.arg(x1500) << drop
                                           << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("skipped, many reads") << u"echo a; %1; printf '\\nb\\n'"_s.arg(x3x600) << drop
                                             << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("skipped, last line without line feed")
            << u"echo a; %1"_s.arg(x3x600) << drop << QStringList{u"a"_s};
        QTest::newRow("lines at the limit are whole") << u"%1 | head -c 1000; echo; echo b"_s.arg(x1500) << drop
                                                      << QStringList{QString(1000, u'x'), u"b"_s};
    }

    void longLinesAreCutOrSkippedWhole()
    {
        QFETCH(QString, script);
        QFETCH(bool, skip);
        QFETCH(QStringList, lines);
        auto process = shell(script);
        process->setLineLimit(1000, skip ? StreamingProcess::LongLine::Drop : StreamingProcess::LongLine::Cut);
        const auto rec = start(*process);
        QTRY_COMPARE_WITH_TIMEOUT(rec->exits, 1, EventWait::defaultTimeoutMs);
        QCOMPARE(rec->lines, lines);
    }

    // Searching the whole buffer again on every read made a long line quadratic: each read
    // then cost the size of all that came before it. The time counted is this thread's
    // processor time, which leaves out the child's work and a loaded machine's waits, and
    // it is taken per read, since a loaded machine hands the same output over in more and
    // smaller reads; the line's pieces are its reads. Linear, a read costs about the same
    // whatever came before it; quadratic, a read late in a 64 MB line searches 32 times as
    // much as one in a 2 MB line, which even at the tens of GB/s a search runs at makes it
    // many times dearer.
    void outputWithoutLineFeedsTakesLinearTime()
    {
        struct Run {
            qint64 ns = -1;
            qsizetype reads = 0;
            double perRead() const { return double(ns) / double(reads); }
        };
        auto runFor = [](int megabytes) {
            Run run;
            auto process = shell(u"head -c %1 /dev/zero | tr '\\0' x"_s.arg(megabytes * 1000000));
            process->setLineLimit(qsizetype(256) << 20, StreamingProcess::LongLine::Drop);
            // Waits in the event loop: a wait that polls would read once per poll.
            QEventLoop loop;
            bool exited = false;
            QTimer::singleShot(EventWait::defaultTimeoutMs, &loop, &QEventLoop::quit);
            const qint64 before = threadTime();
            const auto failure = QCoro::waitFor(process->startUndecoded(
                [&](StreamingProcess::Pieces line) { run.reads += line.size(); },
                [&](const ProcessEnd&, const QString&) {
                    exited = true;
                    loop.quit();
                }));
            if (!failure && !exited)
                loop.exec();
            if (failure || !exited || run.reads == 0)
                return Run{};
            run.ns = threadTime() - before;
            return run;
        };
        // Kept pieces come from fresh pages, whose first touch costs what the machine makes it
        // cost (here more than the search itself): freed memory stays with the process
        // instead, and one untimed run leaves enough of it for the others.
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        const auto restore = qScopeGuard([] {
            mallopt(M_MMAP_THRESHOLD, 128 << 10);
            mallopt(M_TRIM_THRESHOLD, 128 << 10);
            malloc_trim(0);
        });
        QVERIFY(runFor(64).ns > 0);
        // Taken in turns, so that a busy spell of the machine weighs on both sizes alike.
        Run small, large;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const Run s = runFor(2), l = runFor(64);
            QVERIFY(s.ns > 0 && l.ns > 0);
            if (small.ns < 0 || s.perRead() < small.perRead())
                small = s;
            if (large.ns < 0 || l.perRead() < large.perRead())
                large = l;
        }
        QVERIFY2(large.perRead() / small.perRead() < 4.0,
                 qPrintable(u"a read of 2 MB: %1 µs (%2 reads), of 64 MB: %3 µs (%4 reads)"_s
                                .arg(small.perRead() / 1e3)
                                .arg(small.reads)
                                .arg(large.perRead() / 1e3)
                                .arg(large.reads)));
    }
};

QM_TEST(StreamingProcessTest)
#include "streamingprocess.moc"
