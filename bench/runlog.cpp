// The run log's cost per output line: 50,000 lines of 100 characters through the store
// into a shown log view, in two arrival patterns: batches of 100 lines per read, painted
// once per batch, and one line per read (as most dev servers write), each read its own
// event-loop turn that paints whatever the view asked to paint. The cost of a line early and
// late in the run (the store keeps the last 150,000 characters).
#include "core/appstore/AppStore.h"
#include "features/run/LogView.h"
#include "shared/theme/ThemeStyle.h"
#include "TestIsolation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>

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
    TestIsolation::enter();
    // Measured offscreen, where no display's round trips add to the figures.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The application's style draws the scroll bar that moves with every batch.
    QApplication::setStyle(new ThemeStyle);
    AppStore store;
    const QUuid id = QUuid::createUuid();
    LogView view(store, id);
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
        report("100 lines per read, painted per read", perBatch, cpuPerBatch);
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
        report("1 line per read", perGroup, cpuPerGroup);
    }
    std::printf("  log kept: %lld characters, %d blocks shown\n", qlonglong(store.runLog(id).size()),
                view.document()->blockCount());
    return 0;
}
