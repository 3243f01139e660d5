// Start-up against an empty window. Run in a session bus of its own, as on a desktop, and
// under xvfb-run (it needs a display and sets up its own folders); another build of the
// application may be named to compare against:
//   dbus-run-session -- xvfb-run -a build/bench/bench_startup [application]
// It makes 10 real repositories with 50 worktrees in the saved state, one of them
// selected with a 200-item transcript, then starts the application and bench_bare_window
// 10 times each, alternately. Each writes a line to QUILLMERE_STARTUP_MARK after its
// first paint. Printed: the median time from launch to that line for both and their ratio
// (goal: at most 1.5), the resident memory and the shared objects mapped 5 s later (goal:
// memory at most 3 times the bare window's), and the web-engine helper processes at idle
// (goal: none). Then, in this process, the time from a web view being shown to its page
// reporting its laid-out height: the first (which opens the engine; goal: at most 600 ms)
// and later ones (goal: at most 100 ms).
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
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void git(const QString& dir, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(u"git"_s, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("git %s failed: %s", qPrintable(args.join(u' ')), p.readAllStandardError().constData());
}

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    f.commit();
}

void prepare(const QString& root)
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
    QList<ChatItem> items;
    for (int i = 0; i < 200; ++i) {
        ChatItem item;
        item.kind = i % 2 ? ChatItem::Kind::assistant : ChatItem::Kind::user;
        item.text = i % 2 ? u"Here is what I found in **src/file%1.txt**:\n\n- one\n- two\n\n```\ncode\n```"_s.arg(i)
                          : u"Please look at file %1"_s.arg(i);
        items << item;
    }
    write(AppStore::transcriptPath(selected.id), JsonCoding::encode(JsonCoding::writeList(items)));
    UserDefaults::standard().setValue(u"lastSelection"_s, JsonCoding::uuidText(selected.id));
}

qint64 rssKiB(qint64 pid)
{
    QFile f(u"/proc/%1/status"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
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

struct Run {
    qint64 ms = -1;
    qint64 rss = -1;
    Mapped maps;
    int helpers = 0;
};

Run launch(const QString& program, const QString& markFile)
{
    QFile::remove(markFile);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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
            if (!line.isEmpty()) {
                run.ms = line.toLongLong() - started;
                break;
            }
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

struct WebView {
    double engineMs = -1; // shown -> the engine's module answered
    double pageMs = -1;   // shown -> the page reported its height
};

// One snippet shown in a window of its own, the way a transcript shows a formula.
WebView showWebView()
{
    QWidget window;
    window.resize(480, 240);
    auto* snippet = new WebSnippet(WebSnippetKind::html(u"<p>Hello</p>"_s), true, &window);
    snippet->resize(480, 240);
    WebView result;
    bool reported = false;
    QObject::connect(snippet, &WebSnippet::heightReported, snippet, [&] { reported = true; });
    QElapsedTimer clock;
    clock.start();
    window.show();
    WebEngineLoader::request(&window, [&](WebEngineModule*) { result.engineMs = double(clock.nsecsElapsed()) / 1e6; });
    if (QTest::qWaitFor([&] { return reported || snippet->isUnavailable(); }, 60000) && reported)
        result.pageMs = double(clock.nsecsElapsed()) / 1e6;
    return result;
}

double medianOf(QList<double> values)
{
    values.removeIf([](double v) { return v < 0; });
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char* argv[])
{
    TestIsolation::enter();
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("bench_startup needs a display: run it under xvfb-run.\n", stderr);
        return 1;
    }
    // As the application does: the web views below go through its loader.
    SnippetScheme::registerScheme();
    QApplication app(argc, argv);
    const QString bin = QCoreApplication::applicationDirPath();
    // Another build of the application may be named, to compare against.
    const QString quillmere = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString::fromUtf8(QUILLMERE_APP);
    const QString bare = bin + u"/bench_bare_window"_s;
    QTemporaryDir root;
    prepare(root.path());
    const QString mark = root.filePath(u"mark"_s);

    QList<qint64> appMs, bareMs, appRss, bareRss, appObjects, bareObjects;
    int helpers = 0;
    bool appGl = false;
    for (int i = 0; i < 10; ++i) {
        const Run a = launch(quillmere, mark);
        const Run b = launch(bare, mark);
        appMs << a.ms;
        bareMs << b.ms;
        appRss << a.rss;
        bareRss << b.rss;
        appObjects << a.maps.objects;
        bareObjects << b.maps.objects;
        helpers = qMax(helpers, a.helpers);
        appGl = appGl || a.maps.gl;
        std::printf("run %2d: app %5lld ms, %7lld KiB, %3d objects; bare window %5lld ms, %7lld KiB, %3d objects\n",
                    i + 1, a.ms, a.rss, a.maps.objects, b.ms, b.rss, b.maps.objects);
        std::fflush(stdout);
    }
    const qint64 a = median(appMs), b = median(bareMs);
    const qint64 ar = median(appRss), br = median(bareRss);
    std::printf("median to first paint: app %lld ms, bare window %lld ms, ratio %.2f (goal: at most 1.5)\n", a, b,
                b > 0 ? double(a) / double(b) : 0.0);
    std::printf("median idle RSS 5 s later: app %lld KiB, bare window %lld KiB, ratio %.2f (goal: at most 3)\n", ar,
                br, br > 0 ? double(ar) / double(br) : 0.0);
    std::printf("shared objects mapped at idle: app %lld, bare window %lld; GL stack loaded by the app: %s\n",
                median(appObjects), median(bareObjects), appGl ? "yes" : "no");
    std::printf("web-engine helpers at idle: %d (goal: none)\n", helpers);
    std::fflush(stdout);

    const WebView first = showWebView();
    QList<double> later;
    for (int i = 0; i < 5; ++i)
        later << showWebView().pageMs;
    std::printf("web view shown -> page laid out (height reported): first %.0f ms, of which opening the "
                "engine and making its view %.0f ms (goal: at most 600); later, median of 5: %.0f ms (goal: at most 100)\n",
                first.pageMs, first.engineMs, medianOf(later));
    return 0;
}
