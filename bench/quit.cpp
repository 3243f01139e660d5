// Quit after a long session: a workspace whose transcript holds 5,000 items and whose run
// log got 50,000 lines from its run script, shown on the Run tab. Each of three runs is the
// application in a process of its own; this process watches its window on the display and
// takes the time from the Quit command (the File menu's Quit, as Ctrl+Q) to the window no
// longer being mapped, and to the process's end, with the processor time the application
// spent from the command to its end beside them. Prints the medians (goal: the window gone
// within 300 ms). Run under xvfb-run:
//   xvfb-run -a build/bench/bench_quit
#include "BenchHome.h"
#include "TestIsolation.h"

#include "app/QuillmereApp.h"
#include "core/appstore/AppStore.h"
#include "features/commands/AppBus.h"
#include "features/window/MainWindow.h"
#include "platform/UserDefaults.h"
#include "shared/models/ChatItem.h"
#include "shared/models/JsonCoding.h"
#include "shared/models/Repo.h"
#include "shared/models/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSaveFile>
#include <QStyleFactory>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

using BenchHome::git;
using BenchHome::write;
using BenchHome::writeTranscript;

QUuid prepare(const QString& root)
{
    Repo repo;
    repo.name = u"site"_s;
    repo.path = root + u"/site"_s;
    repo.defaultBranch = u"main"_s;
    repo.runScript = u"seq 50000"_s;
    QDir().mkpath(repo.path);
    git(repo.path, {u"init"_s, u"-q"_s, u"-b"_s, u"main"_s});
    write(repo.path + u"/a.txt"_s, "a\n");
    git(repo.path, {u"add"_s, u"-A"_s});
    git(repo.path, {u"-c"_s, u"user.name=B"_s, u"-c"_s, u"user.email=b@example.invalid"_s, u"commit"_s, u"-qm"_s,
                    u"first"_s});
    Workspace ws;
    ws.repoID = repo.id;
    ws.name = u"long"_s;
    ws.branch = u"quillmere/long"_s;
    ws.baseBranch = u"main"_s;
    ws.path = root + u"/ws/long"_s;
    ws.createdAt = 1000.0;
    git(repo.path, {u"worktree"_s, u"add"_s, u"-q"_s, u"-b"_s, ws.branch, ws.path, u"main"_s});
    const QJsonObject state{{u"repos"_s, JsonCoding::writeList(QList<Repo>{repo})},
                            {u"workspaces"_s, JsonCoding::writeList(QList<Workspace>{ws})}};
    write(QDir(AppStore::supportDir()).filePath(u"state.json"_s), JsonCoding::encode(state));
    UserDefaults::standard().setValue(u"lastSelection"_s, JsonCoding::uuidText(ws.id));

    writeTranscript(ws.id, 5000);
    return ws.id;
}

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

double monotonicMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

void say(const QByteArray& line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The application, as Startup runs it, with the session played before the Quit command.
// Prints "window ID", "quit T" just before the command and "end T CPU" last (milliseconds).
int runOnce(int argc, char** argv)
{
    const QString root = TestIsolation::enter();
    QApplication::setApplicationName(u"Quillmere"_s);
    QApplication::setOrganizationName(u"Quillmere"_s);
    double cpuAtQuit = 0;
    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
        QApplication::setQuitOnLastWindowClosed(false);
        const QUuid id = prepare(root);
        QuillmereApp quillmere;
        quillmere.start({});
        MainWindow* window = &quillmere.window();
        AppStore* store = &quillmere.store();
        QTimer::singleShot(0, [store, id] {
            store->select(id);
            store->startRun(id);
            AppBus::shared().postShowInspectorTab(InspectorTab::run);
        });
        QTimer poll;
        poll.start(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (store->runProcess(id) || !store->runLog(id).contains(u"[exited with code"_s))
                return;
            poll.stop();
            say("window " + QByteArray::number(window->winId()));
            // Time for the last lines to be drawn and the watcher to see the window.
            QTimer::singleShot(1000, [&] {
                for (QAction* menu : window->menuBar()->actions()) {
                    for (QAction* a : menu->menu() ? menu->menu()->actions() : QList<QAction*>()) {
                        if (a->text() == u"Quit"_s) {
                            cpuAtQuit = cpuMs();
                            say("quit " + QByteArray::number(monotonicMs(), 'f', 1));
                            a->trigger();
                            return;
                        }
                    }
                }
                qFatal("no Quit command");
            });
        });
        status = QApplication::exec();
        // As in Startup: the application's objects go before the QApplication.
    }
    say("end " + QByteArray::number(monotonicMs(), 'f', 1) + ' ' + QByteArray::number(cpuMs() - cpuAtQuit, 'f', 1));
    return status;
}

struct Figures {
    double gone = -1;
    double end = -1;
    double cpu = -1;
};

// One run: the application in a child process, its window watched on the display.
Figures watchOnce()
{
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x))
        qFatal("no display (error %d): run under xvfb-run", xcb_connection_has_error(x));
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {u"--once"_s});
    Figures f;
    xcb_window_t window = 0;
    double quitAt = -1;
    QByteArray pending;
    for (;;) {
        const bool running = p.state() != QProcess::NotRunning;
        p.waitForReadyRead(quitAt < 0 ? 20 : 0);
        pending += p.readAllStandardOutput();
        for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0;) {
            const QList<QByteArray> w = pending.left(nl).split(' ');
            pending.remove(0, nl + 1);
            if (w.first() == "window")
                window = xcb_window_t(w.value(1).toULongLong());
            else if (w.first() == "quit")
                quitAt = w.value(1).toDouble();
            else if (w.first() == "end") {
                f.end = w.value(1).toDouble() - quitAt;
                f.cpu = w.value(2).toDouble();
            }
        }
        if (quitAt >= 0 && f.gone < 0 && window) {
            xcb_get_window_attributes_reply_t* r
                = xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, window), nullptr);
            const bool mapped = r && r->map_state != XCB_MAP_STATE_UNMAPPED;
            std::free(r);
            if (!mapped)
                f.gone = monotonicMs() - quitAt;
        }
        if (!running)
            break;
    }
    p.waitForFinished(-1);
    xcb_disconnect(x);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--once") == 0)
        return runOnce(argc, argv);
    QCoreApplication app(argc, argv);
    QList<Figures> runs;
    for (int i = 0; i < 3; ++i) {
        runs << watchOnce();
        std::printf("  run %d: window gone %.0f ms, process ended %.0f ms, %.0f ms CPU\n", i + 1, runs.last().gone,
                    runs.last().end, runs.last().cpu);
    }
    auto median = [&](double Figures::*field) {
        QList<double> v;
        for (const Figures& f : runs)
            v << f.*field;
        std::sort(v.begin(), v.end());
        return v.at(1);
    };
    std::printf("quit after 5,000 transcript items and 50,000 run log lines (median of 3): window gone %.0f ms "
                "(goal: 300 ms); process ended %.0f ms wall, %.0f ms CPU\n",
                median(&Figures::gone), median(&Figures::end), median(&Figures::cpu));
    return 0;
}
