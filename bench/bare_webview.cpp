// The least a web view costs: a plain QWebEngineView of a snippet's size showing a one-line
// page, timed from being shown to its load finishing, for bench_startup to compare its web
// views against. It prints one line per view: "first <wall ms> <cpu ms>", then
// "later <wall ms> <cpu ms>" for each of `argv[1]` more (5 unless given).
#include "CpuClock.h"
#include "EventWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWebEngineView>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The window, still shown, goes to `keep` when given.
void showOne(const char* label, int n, std::unique_ptr<QWidget>* keep = nullptr)
{
    auto owned = std::make_unique<QWidget>();
    QWidget& window = *owned;
    window.resize(480, 240);
    auto* view = new QWebEngineView(&window);
    view->resize(480, 240);
    bool finished = false;
    QObject::connect(view, &QWebEngineView::loadFinished, view, [&] { finished = true; });
    const CpuClock::Sample cpu = CpuClock::sample();
    QElapsedTimer clock;
    clock.start();
    window.show();
    view->setHtml(u"<p>Hello %1</p>"_s.arg(n));
    const bool done = EventWait::until(view, &QWebEngineView::loadFinished, [&] { return finished; }, 60000);
    const double wall = done ? double(clock.nsecsElapsed()) / 1e6 : -1;
    std::printf("%s %.1f %.1f\n", label, wall, CpuClock::msSince(cpu));
    std::fflush(stdout);
    if (keep)
        *keep = std::move(owned);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int later = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
    // The first stays on screen while the others come and go, as bench_startup's does.
    std::unique_ptr<QWidget> first;
    showOne("first", 0, &first);
    for (int i = 0; i < later; ++i)
        showOne("later", i + 1);
    return 0;
}
