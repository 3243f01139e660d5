// The run log's cost per output line: 50,000 lines of 100 characters through the store
// into a log view on screen, in two arrival patterns: batches of 100 lines per read, painted
// once per batch, and one line per read (as most dev servers write), each read its own
// event-loop turn that paints whatever the view asked to paint. The cost of a line early and
// late in the run (the store keeps the last 150,000 characters). Then a real run script
// that writes long lines (a bundle or a dump on one line), each cut into pieces of at most
// 1 MiB: the GUI thread's longest stretch without a turn of its event loop (a 1 ms timer's
// view, processor time and by the clock) from the start to the exit line, against a frame,
// with the log on screen and with the store alone (the Run tab closed).
#include "core/appstore/AppStore.h"
#include "core/shell/LoginEnvironment.h"
#include "features/run/LogView.h"
#include "shared/theme/ThemeStyle.h"
#include "StoreFixture.h"
#include "TestIsolation.h"
#include "ThreadClock.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// This thread's processor time: on a loaded machine wall time also counts other programs.
double threadMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

} // namespace

int main(int argc, char** argv)
{
    const QString root = TestIsolation::enter();
    // Measured offscreen, where no display's round trips add to the figures.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The application's style draws the scroll bar that moves with every batch.
    QApplication::setStyle(new ThemeStyle);
    // A fixed login environment: no login shell is asked for one before the script.
    LoginEnvironment::reset(Environment{{u"PATH"_s, u"/usr/bin:/bin"_s}, {u"HOME"_s, QDir::homePath()}});
    StoreFixture::reset();
    const Repo repo = StoreFixture::repo(u"proj"_s);
    Workspace workspace = StoreFixture::workspace(repo, u"w"_s, 1);
    workspace.path = root + u"/ws"_s;
    QDir().mkpath(workspace.path);
    StoreFixture::writeState({repo}, {workspace});
    AppStore store;
    const QUuid id = workspace.id;
    auto shown = std::make_unique<LogView>(store, id);
    LogView& view = *shown;
    view.resize(440, 600);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return 1;

    constexpr int lines = 50000;
    constexpr int batch = 100;
    const auto lineText = [](int j) {
        QString line = u"[%1] "_s.arg(j, 6, 10, QChar(u'0'));
        line += QString(99 - line.size(), u'x');
        line += u'\n';
        return line;
    };
    const auto average = [](const QList<double>& values, int from, int count) {
        double sum = 0;
        for (int i = from; i < from + count; ++i)
            sum += values.at(i);
        return sum / count;
    };
    // Per group of 100 lines: microseconds per line, wall and this thread's processor.
    const auto report = [&](const char* title, const QList<double>& wall, const QList<double>& cpu) {
        const int groups = int(wall.size());
        std::printf("run log, %s: %d lines of 100 characters\n", title, lines);
        std::printf("  %-22s %10s %10s   (goal: cpu <= 25, flat)\n", "us per line", "wall", "cpu");
        std::printf("  %-22s %10.1f %10.1f\n", "first 5,000 lines", average(wall, 0, 50), average(cpu, 0, 50));
        std::printf("  %-22s %10.1f %10.1f\n", "lines 20,000-25,000", average(wall, 200, 50), average(cpu, 200, 50));
        std::printf("  %-22s %10.1f %10.1f\n", "last 5,000 lines", average(wall, groups - 50, 50),
                    average(cpu, groups - 50, 50));
        std::printf("  %-22s %10.1f %10.1f\n", "all lines", average(wall, 0, groups), average(cpu, 0, groups));
        std::printf("  %-22s %10.1f %10.1f\n", "slowest 100 lines", *std::max_element(wall.cbegin(), wall.cend()),
                    *std::max_element(cpu.cbegin(), cpu.cend()));
    };

    QElapsedTimer clock;
    {
        QList<double> perBatch;
        QList<double> cpuPerBatch;
        for (int i = 0; i < lines; i += batch) {
            clock.start();
            const double cpuBefore = threadMicros();
            for (int j = i; j < i + batch; ++j)
                store.appendRunLog(id, lineText(j));
            QCoreApplication::processEvents();
            view.viewport()->repaint();
            perBatch.append(double(clock.nsecsElapsed()) / 1000.0 / batch);
            cpuPerBatch.append((threadMicros() - cpuBefore) / batch);
        }
        report("100 lines per read, painted per read, log on screen", perBatch, cpuPerBatch);
    }

    store.setRunLog(id, QString());
    QCoreApplication::processEvents();
    {
        QList<double> perGroup;
        QList<double> cpuPerGroup;
        for (int i = 0; i < lines; i += batch) {
            clock.start();
            const double cpuBefore = threadMicros();
            for (int j = i; j < i + batch; ++j) {
                store.appendRunLog(id, lineText(j));
                // The read's turn ends: queued work, timers and pending paints run.
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            }
            perGroup.append(double(clock.nsecsElapsed()) / 1000.0 / batch);
            cpuPerGroup.append((threadMicros() - cpuBefore) / batch);
        }
        report("1 line per read, log on screen", perGroup, cpuPerGroup);
    }
    std::printf("  log kept: %lld characters, %d blocks shown\n", qlonglong(store.runLog(id).size()),
                view.document()->blockCount());

    // Long lines of text with accents and colours, a short line after each, and the
    // server's address last, so that every piece is searched for it.
    constexpr int longLines = 12;
    constexpr qsizetype longBytes = qsizetype(3) << 20;
    const QString output = root + u"/output"_s;
    {
        QFile f(output);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(output));
        const QByteArray unit = "\x1b[32mok\x1b[0m caf\xc3\xa9 r\xc3\xa9sum\xc3\xa9 {\"k\":[1,2,3]} ";
        const QByteArray line = unit.repeated(longBytes / unit.size());
        for (int i = 0; i < longLines; ++i) {
            f.write(line);
            f.write("\nbuilt chunk " + QByteArray::number(i) + "\n");
        }
        f.write("ready on http://localhost:5173/\n");
    }
    const auto runLongLines = [&](const char* where) {
        QElapsedTimer wall;
        double last = 0;
        double longest = 0;
        qint64 longestWall = 0;
        QTimer meter;
        meter.setInterval(1);
        meter.setTimerType(Qt::PreciseTimer);
        QObject::connect(&meter, &QTimer::timeout, [&] {
            const double now = ThreadClock::ms();
            longest = std::max(longest, now - last);
            longestWall = std::max(longestWall, wall.restart());
            last = now;
        });
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!store.runProcess(id) && store.runLog(id).contains(u"[exited with code "_s)
                && !(shown && shown->isCatchingUp()))
                loop.quit();
        });
        QTimer::singleShot(300000, &loop, &QEventLoop::quit);
        const double cpuBefore = ThreadClock::ms();
        last = cpuBefore;
        wall.start();
        meter.start();
        poll.start(20);
        store.startRun(id, u"cat '"_s + output + u"'"_s);
        loop.exec();
        meter.stop();
        longest = std::max(longest, ThreadClock::ms() - last);
        longestWall = std::max(longestWall, wall.elapsed());
        const double cpu = ThreadClock::ms() - cpuBefore;
        const QString log = store.runLog(id);
        if (!log.endsWith(u"ready on http://localhost:5173/\n\n[exited with code 0]\n"_s)
            || store.runURL(id) != QUrl(u"http://localhost:5173/"_s)) {
            std::fprintf(stderr, "the run did not end with its last lines, its exit and its address\n");
            return false;
        }
        std::printf("run log, long lines under the cut, %s: %d lines of %lld MiB, in pieces of at most 1 MiB\n",
                    where, longLines, qlonglong(longBytes >> 20));
        std::printf("  GUI thread, longest stretch: %.1f ms of processor time (%lld ms by the clock), goal <= 16 "
                    "(a frame)\n",
                    longest, qlonglong(longestWall));
        std::printf("  GUI thread, processor time in all: %.0f ms\n", cpu);
        return true;
    };
    if (!runLongLines("log on screen"))
        return 1;
    shown.reset();
    if (!runLongLines("store alone"))
        return 1;
    return 0;
}
