// Start-up against an empty window. Run in a session bus of its own, as on a desktop, and
// under xvfb-run (it needs a display and sets up its own folders); another build of the
// application may be named to compare against:
//   dbus-run-session -- xvfb-run -a build/bench/bench_startup [--only start|web] [--cold] [application]
// It makes 10 real repositories with 50 worktrees in the saved state, one of them
// selected, and starts the application, bench_bare_window and bench_floor_window (a window
// that draws the same kinds of text, the fair floor) 10 times each, alternately, in four
// homes: an empty one, and the 50 worktrees with a transcript of 500, 5,000 and 50,000
// items. Each writes a line to QUILLMERE_STARTUP_MARK after its first paint, with its main
// thread's processor time by then as that thread reads it; the application writes another once its transcript's rows are on screen. Printed per home:
// the median time from launch to that line for each and the ratios (goals: at most 1.5
// times the bare window; at most 1.3 times the floor in the main thread's processor time),
// the time until the transcript is on screen, the resident memory and the shared objects
// mapped 5 s later (goal: memory at most 3 times the bare window's), and the web-engine
// helper processes at idle (goal: none). Then, in this process, the time from a web view
// being shown to its page reporting its laid-out height, with the processor time of this
// process and its helpers beside it: the first (which opens the engine; goal: at most
// 600 ms; once its libraries were opened ahead, as a code fence or the Run tab does, at most
// 1.2 times the bare view's first; --cold skips that), later HTML views against a bare
// QWebEngineView (bench_bare_webview, run just before and just after, goal: at most 1.5
// times), KaTeX, and Mermaid both with new sources and with one already drawn (goal: at
// most 300 ms), all while the first is still shown. Both sides draw with the GL programs
// cached on disk by one untimed view of each, as in any session after a person's first.
#include "BenchHome.h"
#include "CpuClock.h"
#include "EventWait.h"
#include "ResidentMemory.h"
#include "TestIsolation.h"

#include "core/appstore/AppStore.h"
#include "platform/UserDefaults.h"
#include "shared/models/ChatItem.h"
#include "shared/models/JsonCoding.h"
#include "shared/models/Repo.h"
#include "shared/models/Workspace.h"
#include "shared/websnippet/SnippetScheme.h"
#include "shared/websnippet/WebSnippet.h"
#include "shared/webview/WebEngineLoader.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using BenchHome::git;
using BenchHome::write;
using BenchHome::writeTranscript;

// The repositories and worktrees, saved as the application's state; returns the selected
// workspace.
QUuid prepare(const QString& root)
{
    QList<Repo> repos;
    QList<Workspace> workspaces;
    for (int r = 0; r < 10; ++r) {
        Repo repo;
        repo.name = u"repo%1"_s.arg(r);
        repo.path = root + u"/repos/"_s + repo.name;
        repo.defaultBranch = u"main"_s;
        QDir().mkpath(repo.path);
        git(repo.path, {u"init"_s, u"-q"_s, u"-b"_s, u"main"_s});
        for (int f = 0; f < 50; ++f)
            write(repo.path + u"/src/file%1.txt"_s.arg(f), QByteArray("line\n").repeated(40));
        git(repo.path, {u"add"_s, u"-A"_s});
        git(repo.path, {u"-c"_s, u"user.name=B"_s, u"-c"_s, u"user.email=b@example.invalid"_s, u"commit"_s,
                        u"-qm"_s, u"first"_s});
        repos << repo;
        for (int w = 0; w < 5; ++w) {
            Workspace ws;
            ws.repoID = repo.id;
            ws.name = u"ws-%1-%2"_s.arg(r).arg(w);
            ws.branch = u"quillmere/"_s + ws.name;
            ws.baseBranch = u"main"_s;
            ws.path = root + u"/ws/"_s + ws.name;
            ws.createdAt = 1000.0 * (r * 5 + w);
            git(repo.path, {u"worktree"_s, u"add"_s, u"-q"_s, u"-b"_s, ws.branch, ws.path, u"main"_s});
            workspaces << ws;
        }
    }
    const QJsonObject state{{u"repos"_s, JsonCoding::writeList(repos)},
                            {u"workspaces"_s, JsonCoding::writeList(workspaces)}};
    write(QDir(AppStore::supportDir()).filePath(u"state.json"_s), JsonCoding::encode(state));

    const Workspace& selected = workspaces.first();
    UserDefaults::standard().setValue(u"lastSelection"_s, JsonCoding::uuidText(selected.id));
    return selected.id;
}

struct Mapped {
    int objects = -1;
    bool gl = false;
};

// The shared objects a process has mapped, and whether the GL stack is among them.
Mapped mapped(qint64 pid)
{
    QFile f(u"/proc/%1/maps"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QSet<QByteArray> objects;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.contains(".so"))
            objects.insert(line.mid(slash));
    }
    Mapped result;
    result.objects = int(objects.size());
    for (const QByteArray& object : std::as_const(objects))
        result.gl = result.gl || object.contains("/libGLX_") || object.contains("_dri.so"); // the driver, not the dispatch
    return result;
}

// Processes descended from `pid` whose name says they belong to the web engine.
int webHelpers(qint64 pid)
{
    QHash<qint64, qint64> parent;
    QHash<qint64, QByteArray> name;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 p = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const int open = text.indexOf('('), close = text.lastIndexOf(')');
        name[p] = text.mid(open + 1, close - open - 1);
        parent[p] = text.mid(close + 2).split(' ').value(1).toLongLong();
    }
    int count = 0;
    for (auto it = parent.cbegin(); it != parent.cend(); ++it) {
        for (qint64 up = it.value(); up > 1; up = parent.value(up, 0)) {
            if (up == pid) {
                if (name.value(it.key()).contains("WebEngine"))
                    ++count;
                break;
            }
        }
    }
    return count;
}

// The processor time a process has used so far, user and system, in milliseconds.
qint64 cpuMsOf(qint64 pid)
{
    QFile f(u"/proc/%1/stat"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = f.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const qint64 ticks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

// The processor time of a process's main thread so far, in microseconds: the scheduler's
// own account, finer than the clock ticks of /proc/<pid>/stat.
qint64 mainThreadUsOf(qint64 pid)
{
    QFile f(u"/proc/%1/schedstat"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().split(' ').value(0).toLongLong() / 1000;
}

struct Run {
    qint64 ms = -1;
    qint64 mainUs = -1; // of the main thread, by its first paint
    qint64 sampledMainUs = -1; // the same, read from outside once the mark was seen
    qint64 sysUs = -1, faults = -1; // of the main thread, by its first paint
    qint64 transcriptMs = -1; // until the transcript's rows were on screen
    qint64 cpuMs = -1; // of the process, by its first paint
    qint64 rss = -1;
    Mapped maps;
    int helpers = 0;
};

// `transcript`: also wait for the line that says the transcript is on screen.
Run launch(const QString& program, const QString& markFile, const QProcessEnvironment& extra, bool transcript = false)
{
    QFile::remove(markFile);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    env.insert(u"QUILLMERE_STARTUP_MARK"_s, markFile);
    p.setProcessEnvironment(env);
    p.setProgram(program);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    p.start();
    p.waitForStarted(-1);
    Run run;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        QFile f(markFile);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray line = f.readLine().trimmed();
            if (!line.isEmpty() && run.ms < 0) {
                // "<ms since the epoch> <user us> <system us> <page faults>", the last three
                // read by the main thread itself at its mark.
                const QList<QByteArray> fields = line.split(' ');
                run.ms = fields.at(0).toLongLong() - started;
                run.cpuMs = cpuMsOf(p.processId());
                run.sampledMainUs = mainThreadUsOf(p.processId());
                run.mainUs = fields.size() >= 4 ? fields.at(1).toLongLong() + fields.at(2).toLongLong()
                                                : run.sampledMainUs;
                if (fields.size() >= 4) {
                    run.sysUs = fields.at(2).toLongLong();
                    run.faults = fields.at(3).toLongLong();
                }
            }
            const QByteArray second = f.readLine().trimmed();
            if (second.startsWith("transcript "))
                run.transcriptMs = second.mid(11).toLongLong() - started;
            if (run.ms >= 0 && (!transcript || run.transcriptMs >= 0))
                break;
        }
        QThread::msleep(5);
    }
    QThread::sleep(5);
    run.rss = rssKiB(p.processId());
    run.maps = mapped(p.processId());
    run.helpers = webHelpers(p.processId());
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(-1);
    }
    return run;
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

struct Home {
    const char* name;
    int items; // the selected workspace's transcript; -1: no saved state at all
};

struct HomeFigures {
    qint64 appMs = -1, bareMs = -1, floorMs = -1;
    qint64 appCpuMs = -1, bareCpuMs = -1, floorCpuMs = -1;
    qint64 transcriptMs = -1;
    qint64 appMainUs = -1, floorMainUs = -1;
};

double ratio(qint64 a, qint64 b) { return b > 0 ? double(a) / double(b) : 0.0; }

// "median (lowest-highest)"
QByteArray spread(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty())
        return "-";
    return QByteArray::number(values.at(values.size() / 2)) + " (" + QByteArray::number(values.first()) + "-"
        + QByteArray::number(values.last()) + ")";
}

// The application, the bare window and the floor, started alternately in one home; prints
// each run and the medians.
HomeFigures startIn(const Home& home, const QString& quillmere, const QString& bare, const QString& floor,
                    const QString& mark, const QProcessEnvironment& extra)
{
    std::printf("\n%s\n", home.name);
    QList<qint64> appMs, bareMs, floorMs, appCpu, bareCpu, floorCpu, appMain, floorMain, transcriptMs, appRss,
        bareRss, appObjects, bareObjects;
    int helpers = 0;
    bool appGl = false;
    for (int i = 0; i < 10; ++i) {
        const Run a = launch(quillmere, mark, extra, home.items > 0);
        const Run b = launch(bare, mark, extra);
        const Run c = launch(floor, mark, extra);
        appMs << a.ms;
        bareMs << b.ms;
        floorMs << c.ms;
        appCpu << a.cpuMs;
        bareCpu << b.cpuMs;
        floorCpu << c.cpuMs;
        appMain << a.mainUs / 1000;
        floorMain << c.mainUs / 1000;
        if (home.items > 0)
            transcriptMs << a.transcriptMs;
        appRss << a.rss;
        bareRss << b.rss;
        appObjects << a.maps.objects;
        bareObjects << b.maps.objects;
        helpers = qMax(helpers, a.helpers);
        appGl = appGl || a.maps.gl;
        std::printf("run %2d: app %5lld ms (cpu %4lld, transcript on screen %5lld ms), %7lld KiB, %3d objects; "
                    "bare window %5lld ms (cpu %4lld), %7lld KiB, %3d objects; floor %5lld ms (cpu %4lld); "
                    "main thread: app %4lld ms (system %3lld ms, %5lld faults; read from outside %4lld ms), "
                    "floor %4lld ms (system %3lld ms, %5lld faults)\n",
                    i + 1, a.ms, a.cpuMs, a.transcriptMs, a.rss, a.maps.objects, b.ms, b.cpuMs, b.rss,
                    b.maps.objects, c.ms, c.cpuMs, a.mainUs / 1000, a.sysUs / 1000, a.faults,
                    a.sampledMainUs / 1000, c.mainUs / 1000, c.sysUs / 1000, c.faults);
        std::fflush(stdout);
    }
    HomeFigures f;
    f.appMs = median(appMs);
    f.bareMs = median(bareMs);
    f.floorMs = median(floorMs);
    f.appCpuMs = median(appCpu);
    f.bareCpuMs = median(bareCpu);
    f.floorCpuMs = median(floorCpu);
    f.transcriptMs = median(transcriptMs);
    f.appMainUs = median(appMain);
    f.floorMainUs = median(floorMain);
    const qint64 ar = median(appRss), br = median(bareRss);
    std::printf("median to first paint: app %lld ms, bare window %lld ms, ratio %.2f (goal: at most 1.5); "
                "processor time by then: app %lld ms, bare window %lld ms, ratio %.2f\n",
                f.appMs, f.bareMs, f.bareMs > 0 ? double(f.appMs) / double(f.bareMs) : 0.0, f.appCpuMs, f.bareCpuMs,
                f.bareCpuMs > 0 ? double(f.appCpuMs) / double(f.bareCpuMs) : 0.0);
    std::printf("main thread's processor time by first paint, median (range): app %s ms, floor %s ms; app / floor "
                "%.2f (goal: at most 1.3); whole process app / floor %.2f; wall app / floor %.2f\n",
                spread(appMain).constData(), spread(floorMain).constData(), ratio(f.appMainUs, f.floorMainUs),
                ratio(f.appCpuMs, f.floorCpuMs), ratio(f.appMs, f.floorMs));
    if (home.items > 0)
        std::printf("time until the transcript is on screen, median (range): %s ms; first paint %s ms\n",
                    spread(transcriptMs).constData(), spread(appMs).constData());
    std::printf("median idle RSS 5 s later: app %lld KiB, bare window %lld KiB, ratio %.2f (goal: at most 3)\n", ar,
                br, br > 0 ? double(ar) / double(br) : 0.0);
    std::printf("shared objects mapped at idle: app %lld, bare window %lld; GL stack loaded by the app: %s\n",
                median(appObjects), median(bareObjects), appGl ? "yes" : "no");
    std::printf("web-engine helpers at idle: %d (goal: none)\n", helpers);
    std::fflush(stdout);
    return f;
}

struct Timed {
    double wallMs = -1;
    double cpuMs = -1;
};

// One snippet shown in a window of its own, the way a transcript shows a formula, timed
// until the page reports a height of at least `least` (a diagram first reports the height
// of its source text, then that of its drawing). `engineMs`, when given, gets the time
// until the engine's module answered; `keep`, when given, the window, still shown.
Timed showSnippet(const WebSnippetKind& kind, double least = 0, double* engineMs = nullptr,
                  std::unique_ptr<QWidget>* keep = nullptr)
{
    auto owned = std::make_unique<QWidget>();
    QWidget& window = *owned;
    window.resize(480, 240);
    auto* snippet = new WebSnippet(kind, true, &window);
    snippet->resize(480, 240);
    bool reported = false;
    // Gone with this call, which a window kept shown outlives.
    const QMetaObject::Connection heights = QObject::connect(
        snippet, &WebSnippet::heightReported, snippet, [&](double h) { reported = reported || h >= least; });
    const CpuClock::Sample cpu = CpuClock::sample();
    QElapsedTimer clock;
    clock.start();
    window.show();
    if (engineMs)
        WebEngineLoader::request(&window, [&](WebEngineModule*) { *engineMs = double(clock.nsecsElapsed()) / 1e6; });
    Timed result;
    if (EventWait::until(snippet, &WebSnippet::heightReported, [&] { return reported || snippet->isUnavailable(); },
                         60000)
        && reported)
        result.wallMs = double(clock.nsecsElapsed()) / 1e6;
    result.cpuMs = CpuClock::msSince(cpu);
    QObject::disconnect(heights);
    if (keep)
        *keep = std::move(owned);
    return result;
}

double medianOf(QList<double> values)
{
    values.removeIf([](double v) { return v < 0; });
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

struct Series {
    QList<double> wall, cpu;
    void add(const Timed& t)
    {
        wall << t.wallMs;
        cpu << t.cpuMs;
    }
    double wallMs() const { return medianOf(wall); }
    double cpuMs() const { return medianOf(cpu); }
};

// The bare view's figures, from its own process.
struct BareWeb {
    Timed first;
    Series later;
};

BareWeb bareWebView(const QString& program, int later)
{
    QProcess p;
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, {QString::number(later)});
    BareWeb result;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(-1);
        return result;
    }
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 3)
            continue;
        const Timed t{f.at(1).toDouble(), f.at(2).toDouble()};
        if (f.at(0) == "first")
            result.first = t;
        else
            result.later.add(t);
    }
    return result;
}

// The first view of either side has the GL driver compile the programs it draws with (for
// hundreds of ms in software GL) and keep them in XDG_CACHE_HOME for later sessions, and the
// two sides need different ones (a snippet's window has an alpha channel). One untimed view
// of each, in processes of their own, fills that cache as a person's earlier sessions did;
// without it the side timed second would find what the first left there.
void warmGlCaches(const QString& bareWeb)
{
    for (const auto& [program, arguments] :
         {std::pair{QCoreApplication::applicationFilePath(),
                    QStringList{u"--web-warm-up"_s, qEnvironmentVariable("XDG_CACHE_HOME")}},
          std::pair{bareWeb, QStringList{u"0"_s}}}) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(program, arguments);
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished(-1);
        }
    }
}

void webViews(const QString& bareWeb, bool cold)
{
    constexpr int rounds = 5;
    // As in the application, where a code fence or the Run tab was on screen before the first
    // web view: its libraries were opened on a worker meanwhile.
    warmGlCaches(bareWeb);
    double warmUpMs = -1;
    if (!cold) {
        QElapsedTimer clock;
        clock.start();
        WebEngineLoader::preload();
        EventWait::until([] { return WebEngineLoader::preloaded(); }, 120000);
        warmUpMs = double(clock.nsecsElapsed()) / 1e6;
    }
    // Just before and just after this process's views, so that a load on the machine that
    // comes or goes meanwhile weighs on both sides alike.
    const BareWeb bareBefore = bareWebView(bareWeb, rounds);
    double engineMs = -1;
    // The first stays on screen while the others come and go, as in a transcript.
    std::unique_ptr<QWidget> firstWindow;
    const Timed first = showSnippet(WebSnippetKind::html(u"<p>Hello</p>"_s), 0, &engineMs, &firstWindow);
    Series html, katex, mermaid, mermaidAgain;
    for (int i = 0; i < rounds; ++i)
        html.add(showSnippet(WebSnippetKind::html(u"<p>Hello %1</p>"_s.arg(i))));
    for (int i = 0; i < rounds; ++i)
        katex.add(showSnippet(WebSnippetKind::katex(u"\\frac{a_%1}{b} + \\sqrt{x^2 + 1}"_s.arg(i))));
    // Drawn, a two-node graph is far taller than its source as one line of text.
    constexpr double drawn = 100;
    for (int i = 0; i < rounds; ++i)
        mermaid.add(showSnippet(WebSnippetKind::mermaid(u"graph TD\n  A%1[Start] --> B%1[End]"_s.arg(i)), drawn));
    for (int i = 0; i < rounds; ++i)
        mermaidAgain.add(showSnippet(WebSnippetKind::mermaid(u"graph TD\n  A0[Start] --> B0[End]"_s), drawn));
    const BareWeb bareAfter = bareWebView(bareWeb, rounds);
    const double bareFirstMs = bareBefore.first.wallMs > 0 && bareAfter.first.wallMs > 0
        ? (bareBefore.first.wallMs + bareAfter.first.wallMs) / 2
        : -1;
    Series bareLater = bareBefore.later;
    bareLater.wall << bareAfter.later.wall;
    bareLater.cpu << bareAfter.later.cpu;

    std::printf("\nweb view shown -> page laid out (height reported), wall and processor time (this process and "
                "its helpers); later views are medians of %d\n",
                rounds);
    std::printf("first HTML view: %.0f ms, cpu %.0f ms, of which opening the engine and making its view %.0f ms "
                "(goal: at most 600); bare QWebEngineView first: %.0f ms just before, cpu %.0f ms, and %.0f ms "
                "just after, cpu %.0f ms\n",
                first.wallMs, first.cpuMs, engineMs, bareBefore.first.wallMs, bareBefore.first.cpuMs,
                bareAfter.first.wallMs, bareAfter.first.cpuMs);
    const double firstRatio = bareFirstMs > 0 ? first.wallMs / bareFirstMs : 0.0;
    if (cold)
        std::printf("first HTML view with nothing opened ahead ÷ bare first (mean of both): %.2f\n", firstRatio);
    else
        std::printf("first HTML view after its libraries were opened ahead (on a worker, %.0f ms from the ask, "
                    "counting the wait for the start to settle) ÷ bare first (mean of both): %.2f (goal: at most "
                    "1.2)\n",
                    warmUpMs, firstRatio);
    const double ratio = bareLater.wallMs() > 0 ? html.wallMs() / bareLater.wallMs() : 0;
    std::printf("later HTML view: %.0f ms, cpu %.0f ms; bare QWebEngineView: %.0f ms, cpu %.0f ms; ratio %.2f "
                "(goal: at most 1.5)\n",
                html.wallMs(), html.cpuMs(), bareLater.wallMs(), bareLater.cpuMs(), ratio);
    std::printf("later KaTeX view: %.0f ms, cpu %.0f ms\n", katex.wallMs(), katex.cpuMs());
    std::printf("Mermaid view, new source: %.0f ms, cpu %.0f ms; a source already drawn: %.0f ms, cpu %.0f ms "
                "(goal: at most 300)\n",
                mermaid.wallMs(), mermaid.cpuMs(), mermaidAgain.wallMs(), mermaidAgain.cpuMs());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    TestIsolation::enter();
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("bench_startup needs a display: run it under xvfb-run.\n", stderr);
        return 1;
    }
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QString only;
    if (args.size() >= 2 && args.first() == u"--only"_s) {
        only = args.at(1);
        args = args.mid(2);
    }
    // One view to fill the GL driver's cache (see warmGlCaches), in the cache folder given.
    const bool warmUp = args.size() == 2 && args.first() == u"--web-warm-up"_s;
    if (warmUp)
        qputenv("XDG_CACHE_HOME", args.at(1).toLocal8Bit());
    // The first web view without its libraries opened ahead, as before any fence was shown.
    const bool cold = args.removeAll(u"--cold"_s) > 0;
    // As the application does: the web views below go through its loader.
    SnippetScheme::registerScheme();
    QApplication app(argc, argv);
    const QString bin = QCoreApplication::applicationDirPath();
    if (warmUp) {
        if (::geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        return showSnippet(WebSnippetKind::html(u"<p>Hello</p>"_s)).wallMs > 0 ? 0 : 1;
    }

    if (only.isEmpty() || only == u"start"_s) {
        // Another build of the application may be named, to compare against.
        const QString quillmere = args.isEmpty() ? QString::fromUtf8(QUILLMERE_APP) : args.first();
        const QString bare = bin + u"/bench_bare_window"_s;
        const QString floor = bin + u"/bench_floor_window"_s;
        QTemporaryDir root;
        const QUuid selected = prepare(root.path());
        const QString mark = root.filePath(u"mark"_s);

        // The empty home: folders of its own, where nothing was ever saved.
        QProcessEnvironment empty;
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const QString folder = root.filePath(u"empty/"_s + QString::fromLatin1(name));
            QDir().mkpath(folder);
            empty.insert(QString::fromLatin1(name), folder);
        }
        const Home homes[] = {{"empty home", -1},
                              {"50 worktrees, a 500-item transcript", 500},
                              {"50 worktrees, a 5,000-item transcript", 5000},
                              {"50 worktrees, a 50,000-item transcript", 50000}};
        QList<std::pair<const char*, HomeFigures>> figures;
        for (const Home& home : homes) {
            if (home.items >= 0)
                writeTranscript(selected, home.items);
            figures.append({home.name, startIn(home, quillmere, bare, floor, mark,
                                               home.items < 0 ? empty : QProcessEnvironment())});
        }
        std::printf("\nmedian to first paint against the bare window (goal: at most 1.5):\n");
        for (const auto& [name, f] : std::as_const(figures))
            std::printf("  %-40s app %5lld ms, bare %5lld ms, ratio %.2f; cpu app %4lld ms, bare %4lld ms, ratio %.2f\n",
                        name, f.appMs, f.bareMs, f.bareMs > 0 ? double(f.appMs) / double(f.bareMs) : 0.0, f.appCpuMs,
                        f.bareCpuMs, f.bareCpuMs > 0 ? double(f.appCpuMs) / double(f.bareCpuMs) : 0.0);
        std::printf("\nmedian main-thread processor time by first paint against the floor window (goal: at most "
                    "1.3):\n");
        for (const auto& [name, f] : std::as_const(figures))
            std::printf("  %-40s app %4lld ms, floor %4lld ms, ratio %.2f; wall app %5lld ms, floor %5lld ms; "
                        "transcript on screen %5lld ms\n",
                        name, f.appMainUs, f.floorMainUs, ratio(f.appMainUs, f.floorMainUs), f.appMs, f.floorMs,
                        f.transcriptMs);
        std::fflush(stdout);
    }

    if (only.isEmpty() || only == u"web"_s) {
        // The engine's sandbox cannot start as root; the application is not run that way,
        // so only this process (and the bare view's) go without it.
        if (::geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        webViews(bin + u"/bench_bare_webview"_s, cold);
    }
    return 0;
}
