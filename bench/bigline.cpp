// An agent's output line of 60 MB (a tool's result holding a large file) between two short
// ones, from the agent program's start to its exit, through the store into the transcript.
// Goal: no turn of the GUI thread's event loop above about 50 ms of processor time.
// Printed for the GUI thread, until the line is in the transcript and then for the turn's
// end (the exit and the transcript's last write): its longest stretch of processor time
// without a turn of the event loop (a 1 ms timer's view; the wall-clock gap beside it), its
// processor time in all, and per MB of the line the bytes it allocated (every copy or
// decode of the line needs one buffer of its size, so a copy of the whole line shows as
// about 1 MB per MB) and the fresh memory it touched (minor page faults). One run per
// start of the program, so
// that each run meets memory as fresh as a new application would:
//   for i in 1 2 3 4 5; do build/bench/bench_bigline; done
#include "core/agents/AgentSettings.h"
#include "core/appstore/AppStore.h"
#include "core/shell/LoginEnvironment.h"
#include "platform/UserDefaults.h"
#include "StoreFixture.h"
#include "TestIsolation.h"
#include "ThreadClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <malloc.h>

using namespace Qt::StringLiterals;

// Allocations made on the GUI thread while counting is on, in bytes; a buffer that grows
// counts with what it grew by.
namespace {
thread_local bool guiThread = false;
std::atomic<bool> counting{false};
std::atomic<qint64> allocated{0};

void count(size_t bytes)
{
    if (guiThread && counting.load(std::memory_order_relaxed))
        allocated.fetch_add(qint64(bytes), std::memory_order_relaxed);
}
} // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);

void* malloc(size_t bytes)
{
    count(bytes);
    return __libc_malloc(bytes);
}

void* calloc(size_t count_, size_t bytes)
{
    count(count_ * bytes);
    return __libc_calloc(count_, bytes);
}

void* realloc(void* old, size_t bytes)
{
    const size_t before = old ? malloc_usable_size(old) : 0;
    if (bytes > before)
        count(bytes - before);
    return __libc_realloc(old, bytes);
}
}

namespace {

QByteArray message(const QByteArray& text)
{
    return "{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_message\",\"text\":\"" + text + "\"}}\n";
}

} // namespace

int main(int argc, char** argv)
{
    guiThread = true;
    const QString root = TestIsolation::enter();
    QCoreApplication app(argc, argv);
    // A fixed login environment: no login shell runs before the agent.
    LoginEnvironment::reset(Environment{{u"PATH"_s, u"/usr/bin:/bin"_s}, {u"HOME"_s, QDir::homePath()}});

    constexpr qsizetype lineBytes = qsizetype(60) << 20;
    const QString lines = root + u"/lines"_s;
    {
        QFile f(lines);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(lines));
        f.write(message("before"));
        f.write("{\"type\":\"item.completed\",\"item\":{\"id\":\"c1\",\"type\":\"command_execution\","
                "\"command\":\"cat big\",\"status\":\"completed\",\"exit_code\":0,\"aggregated_output\":\"");
        const QByteArray block(1 << 20, 'x');
        for (qsizetype i = 0; i < lineBytes / block.size(); ++i)
            f.write(block);
        f.write("\"}}\n");
        f.write(message("after"));
    }
    const QString agent = root + u"/agent"_s;
    const QString go = root + u"/go"_s;
    {
        QFile f(agent);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(agent));
        // The exit waits for a go, so that the turn's end is measured on its own.
        f.write("#!/bin/sh\ncat '" + lines.toUtf8() + "'\nwhile [ ! -e '" + go.toUtf8()
                + "' ]; do sleep 0.02; done\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    UserDefaults::standard().setValue(AgentSettings::codexPathKey, agent);

    StoreFixture::reset();
    const Repo r = StoreFixture::repo(u"proj"_s);
    Workspace w = StoreFixture::workspace(r, u"w"_s, 1);
    w.agent = AgentKind::codex;
    w.path = root + u"/ws"_s;
    QDir().mkpath(w.path);
    StoreFixture::writeState({r}, {w});
    AppStore store;

    qint64 longest = 0;
    qint64 longestWall = 0;
    double last = ThreadClock::ms();
    QElapsedTimer wall;
    QTimer meter;
    meter.setInterval(1);
    meter.setTimerType(Qt::PreciseTimer);
    QObject::connect(&meter, &QTimer::timeout, [&] {
        const double now = ThreadClock::ms();
        longest = std::max(longest, qint64(now - last));
        longestWall = std::max(longestWall, wall.restart());
        last = now;
    });

    // Two phases: until the transcript holds the line (reading, parsing), and from there to
    // the end of the turn (the exit, the transcript's last write).
    struct Phase {
        qint64 longest = 0;
        qint64 longestWall = 0;
    };
    Phase streaming;
    bool sent = false;
    bool parsed = false;
    bool done = false;
    const double cpuBefore = ThreadClock::ms();
    const long faultsBefore = ThreadClock::minorFaults();
    double parsedCpu = 0;
    long parsedFaults = 0;
    qint64 parsedAllocated = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!sent)
            return;
        if (!parsed && store.transcript(w.id).size() == 4) {
            parsed = true;
            streaming = Phase{std::max(longest, qint64(ThreadClock::ms() - last)), std::max(longestWall, wall.elapsed())};
            parsedCpu = ThreadClock::ms() - cpuBefore;
            parsedFaults = ThreadClock::minorFaults() - faultsBefore;
            parsedAllocated = allocated.load();
            longest = 0;
            longestWall = 0;
            QFile(go).open(QIODevice::WriteOnly);
        }
        if (parsed && !store.isRunning(w.id)) {
            done = true;
            app.quit();
        }
    });
    QTimer::singleShot(0, [&] {
        counting = true;
        wall.start();
        last = ThreadClock::ms();
        meter.start();
        poll.start(20);
        store.send(u"go"_s, w.id);
        sent = true;
    });
    QTimer::singleShot(300000, &app, &QCoreApplication::quit);
    app.exec();
    counting = false;
    const Phase ending{std::max(longest, qint64(ThreadClock::ms() - last)), std::max(longestWall, wall.elapsed())};
    const double cpu = ThreadClock::ms() - cpuBefore;
    const long faults = ThreadClock::minorFaults() - faultsBefore;

    const QList<ChatItem> items = store.transcript(w.id);
    const bool whole = done && items.size() == 4 && items.at(2).output && items.at(2).output->size() == lineBytes;
    if (!whole) {
        std::fprintf(stderr, "the run did not end with the whole line in the transcript\n");
        return 1;
    }
    const double mb = double(lineBytes) / double(1 << 20);
    std::printf("60 MB line, GUI thread, until the line is in the transcript: longest stretch %lld ms of processor "
                "time (%lld ms by the clock), %.0f ms in all; per MB of the line %.2f MB allocated, %.2f MB of "
                "fresh memory touched\n",
                static_cast<long long>(streaming.longest), static_cast<long long>(streaming.longestWall), parsedCpu,
                double(parsedAllocated) / double(1 << 20) / mb, double(parsedFaults) * 4096.0 / double(1 << 20) / mb);
    std::printf("  the turn's end: longest stretch %lld ms of processor time (%lld ms by the clock); whole run "
                "%.0f ms, %.2f MB allocated and %.2f MB touched per MB\n",
                static_cast<long long>(ending.longest), static_cast<long long>(ending.longestWall), cpu,
                double(allocated.load()) / double(1 << 20) / mb, double(faults) * 4096.0 / double(1 << 20) / mb);
    return 0;
}
