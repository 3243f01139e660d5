// The run log's cost per output line: 50,000 lines of 100 characters through the store
// into a shown log view, painted every 100 lines as the event loop would; the cost of a
// line early and late in the run (the store keeps the last 150,000 characters).
#include "core/appstore/AppStore.h"
#include "features/changes/LogView.h"
#include "TestIsolation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    TestIsolation::enter();
    QApplication app(argc, argv);
    AppStore store;
    const QUuid id = QUuid::createUuid();
    LogView view(store, id);
    view.resize(440, 600);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return 1;

    constexpr int lines = 50000;
    constexpr int batch = 100;
    QList<double> perBatch; // microseconds per line
    QElapsedTimer clock;
    for (int i = 0; i < lines; i += batch) {
        clock.start();
        for (int j = i; j < i + batch; ++j) {
            QString line = u"[%1] "_s.arg(j, 6, 10, QChar(u'0'));
            line += QString(99 - line.size(), u'x');
            line += u'\n';
            store.appendRunLog(id, line);
        }
        QCoreApplication::processEvents();
        view.viewport()->repaint();
        perBatch.append(double(clock.nsecsElapsed()) / 1000.0 / batch);
    }
    const auto average = [&](int from, int count) {
        double sum = 0;
        for (int i = from; i < from + count; ++i)
            sum += perBatch.at(i);
        return sum / count;
    };
    const int batches = int(perBatch.size());
    std::printf("run log: %d lines of 100 characters, painted every %d lines\n", lines, batch);
    std::printf("  first 5,000 lines: %.1f us per line\n", average(0, 50));
    std::printf("  lines 20,000-25,000: %.1f us per line\n", average(200, 50));
    std::printf("  last 5,000 lines: %.1f us per line\n", average(batches - 50, 50));
    std::printf("  slowest batch: %.1f us per line\n", *std::max_element(perBatch.cbegin(), perBatch.cend()));
    std::printf("  log kept: %lld characters, %d blocks shown\n", qlonglong(store.runLog(id).size()),
                view.document()->blockCount());
    return 0;
}
