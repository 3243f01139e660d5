// The terminal's costs: `cat` of a 50 MB coloured file through a shown terminal view
// against libvterm alone taking the same bytes, and the memory of 10,000 scrollback lines
// of 200 columns with ten colour runs each against what raw cells would take.
#include "features/terminal/TerminalScreen.h"
#include "features/terminal/TerminalView.h"
#include "TestIsolation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <ctime>

#include <malloc.h>

using namespace Qt::StringLiterals;

namespace {

// One line of 200 columns in ten runs of 20, each in its own colour.
QByteArray colouredLine(int n)
{
    QByteArray line;
    for (int run = 0; run < 10; ++run) {
        const int colour = (n + run) % 8;
        line += "\x1b[3" + QByteArray::number(colour) + "m";
        QByteArray text = "run" + QByteArray::number(run) + "-line" + QByteArray::number(n) + " ";
        text = text.leftJustified(20, '.', true);
        line += text;
    }
    return line + "\x1b[0m\n";
}

QByteArray colouredText(qsizetype bytes)
{
    QByteArray text;
    text.reserve(bytes + 4096);
    for (int n = 0; text.size() < bytes; ++n)
        text += colouredLine(n);
    return text;
}

double megabytes(qsizetype bytes) { return double(bytes) / (1024.0 * 1024.0); }

// Processor time of this process alone (not of cat): what the terminal costs the
// application, less disturbed than wall time by other work on the machine.
double cpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Bytes in use on the heap.
qsizetype heapInUse() { return qsizetype(::mallinfo2().uordblks); }

} // namespace

int main(int argc, char** argv)
{
    TestIsolation::enter();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QByteArray text = colouredText(50 * 1024 * 1024);
    // What cat's output becomes on a terminal: line feeds turn into CR LF.
    QByteArray onTerminal = text;
    onTerminal.replace("\n", "\r\n");
    QTemporaryDir folder;
    const QString file = folder.filePath(u"coloured.txt"_s);
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        out.write(text);
    }

    // The whole path: pty, reads on the event loop, screen, scrollback and painting.
    double viewSeconds = 0;
    double viewCpu = 0;
    int frames = 0;
    int rows = 0;
    int cols = 0;
    {
        TerminalView view;
        view.setTerminalFont(QFont(u"monospace"_s, 10));
        view.resize(1400, 800);
        view.show();
        qint64 received = 0;
        qint64 wakeups = 0;
        bool exited = false;
        QElapsedTimer idle;
        QObject::connect(&view.process(), &TerminalProcess::received, &view, [&](const QByteArray& bytes) {
            received += bytes.size();
            ++wakeups;
            idle.restart();
        });
        QObject::connect(&view.process(), &TerminalProcess::exited, &view, [&] { exited = true; });
        TerminalProcess::Launch launch{u"/bin/cat"_s, {file}, u"cat"_s, {u"PATH=/usr/bin:/bin"_s}, folder.path()};
        QElapsedTimer timer;
        timer.start();
        idle.start();
        const double cpuBefore = cpuSeconds();
        view.startProcess(launch);
        while (!(exited && idle.elapsed() > 100))
            app.processEvents(QEventLoop::AllEvents, 10);
        viewSeconds = (timer.nsecsElapsed() - idle.nsecsElapsed()) / 1e9;
        viewCpu = cpuSeconds() - cpuBefore;
        frames = view.framesPainted();
        rows = view.screen().rows();
        cols = view.screen().cols();
        std::printf("view received %.1f MB of %.1f MB in %lld reads\n", megabytes(received), megabytes(onTerminal.size()), wakeups);
    }

    // libvterm alone, on a screen of the same size: scrolling costs in proportion to it.
    double rawSeconds = 0;
    double rawCpu = 0;
    {
        VTerm* vt = vterm_new(rows, cols);
        vterm_set_utf8(vt, 1);
        VTermScreen* screen = vterm_obtain_screen(vt);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = cpuSeconds();
        for (qsizetype at = 0; at < onTerminal.size(); at += 64 * 1024)
            vterm_input_write(vt, onTerminal.constData() + at, size_t(qMin<qsizetype>(64 * 1024, onTerminal.size() - at)));
        vterm_screen_flush_damage(screen);
        rawSeconds = timer.nsecsElapsed() / 1e9;
        rawCpu = cpuSeconds() - cpuBefore;
        vterm_free(vt);
    }

    std::printf("grid:              %d rows, %d columns\n", rows, cols);
    std::printf("raw libvterm:      %7.1f MB/s (%.2f s, %.2f s of processor)\n",
                megabytes(onTerminal.size()) / rawSeconds, rawSeconds, rawCpu);
    std::printf("shown view (cat):  %7.1f MB/s (%.2f s, %.2f s of processor, %d frames painted)\n",
                megabytes(onTerminal.size()) / viewSeconds, viewSeconds, viewCpu, frames);
    std::printf("view / raw time:   %7.2f (goal: at most 2); processor: %.2f\n", viewSeconds / rawSeconds,
                viewCpu / rawCpu);

    // Scrollback memory.
    {
        TerminalScreen screen(50, 200);
        QByteArray lines;
        for (int n = 0; n < TerminalScreen::scrollbackLimit + 50; ++n) {
            QByteArray line = colouredLine(n);
            line.replace("\n", "\r\n");
            lines += line;
        }
        const qsizetype heapBefore = heapInUse();
        screen.write(lines);
        const qsizetype heapGrowth = heapInUse() - heapBefore;
        const qsizetype bytes = screen.scrollbackMemory();
        const int count = screen.scrollbackCount();
        std::printf("scrollback:        %d lines, %.1f MB, %.0f bytes a line (goal: under 1024)\n", count,
                    megabytes(bytes), double(bytes) / count);
        std::printf("heap grew by:      %.1f MB, %.0f bytes a line\n", megabytes(heapGrowth),
                    double(heapGrowth) / count);
        std::printf("as raw cells:      %.1f MB\n", megabytes(qsizetype(count) * 200 * qsizetype(sizeof(VTermScreenCell))));
    }
    return 0;
}
