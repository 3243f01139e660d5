// A large cloud reply through the MCP client, as the GUI thread feels it: a 32 MB tool
// result sent with a declared length, chunked, until the connection closes, and as an
// event stream, and a 100 MB reply without a length that ends in the size error. The
// service runs on a thread of its own, so that the GUI thread's figures are the client's
// alone: its longest stretch of processor time between two runs of a 1 ms timer, its
// processor time in all, the bytes it allocated (where every copy it makes goes) and the
// fresh memory it touched (page faults), each per MB of the reply.
//   bench_cloudreply [runs]
#include "FakeCloud.h"
#include "TestIsolation.h"
#include "ThreadClock.h"

#include "shared/cloud/CloudError.h"
#include "shared/cloud/CloudTokenSource.h"
#include "shared/cloud/MCPClient.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

// Every allocation of the GUI thread is counted: the bytes a copy writes go into one.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* pointer, size_t size);

namespace {
thread_local bool counted = false;
std::atomic<qint64> guiAllocated{0};
} // namespace

extern "C" void* malloc(size_t size)
{
    if (counted)
        guiAllocated.fetch_add(qint64(size), std::memory_order_relaxed);
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    if (counted)
        guiAllocated.fetch_add(qint64(count * size), std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* pointer, size_t size)
{
    if (counted)
        guiAllocated.fetch_add(qint64(size), std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}

namespace {

class FixedToken : public CloudTokenSource {
public:
    QCoro::Task<QString> accessToken() override { co_return u"token-1"_s; }
    void tokenRejected(const QString&) override {}
};

// The longest stretch of this thread's processor time between two runs of a short timer.
class Stretches : public QObject {
public:
    Stretches()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double now = ThreadClock::ms();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_last = ThreadClock::ms();
        m_timer.start();
    }
    double longest() const { return std::max(m_longest, ThreadClock::ms() - m_last); }

private:
    QTimer m_timer;
    double m_last = 0;
    double m_longest = 0;
};

struct Case {
    const char* name;
    FakeCloud::Reply reply;
    qint64 bytes;
};

Case makeCase(const char* name, bool stream, bool declared, bool chunked, qint64 pieces)
{
    const QByteArray start = "{\"jsonrpc\":\"2.0\",\"id\":$ID,\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"";
    const QByteArray end = "\"}]}}";
    FakeCloud::Reply reply{200, {{"Content-Type", stream ? "text/event-stream" : "application/json"}}, {}};
    reply.body = stream ? "data: " + start : start;
    reply.piece = QByteArray(64 * 1024, 'x');
    reply.pieces = pieces;
    reply.tail = stream ? end + "\n" : end;
    reply.lengthDeclared = declared;
    reply.chunked = chunked;
    return {name, reply, reply.body.size() + reply.piece.size() * pieces + reply.tail.size()};
}

} // namespace

int main(int argc, char** argv)
{
    TestIsolation::enter();
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;

    QThread serviceThread;
    serviceThread.start();
    QObject inService;
    inService.moveToThread(&serviceThread);
    FakeCloud* cloud = nullptr;
    auto onService = [&](auto act) { QMetaObject::invokeMethod(&inService, act, Qt::BlockingQueuedConnection); };
    bool started = false;
    onService([&] {
        cloud = new FakeCloud;
        started = cloud->start();
    });
    if (!started) {
        std::fputs("bench_cloudreply: the service did not start\n", stderr);
        return 1;
    }
    qputenv("QUILLMERE_CLOUD_HOST", cloud->origin().toEncoded());

    // 511 pieces of 64 KiB and the message around them stay below the 32 MiB limit.
    const QList<Case> cases{
        makeCase("32 MB JSON, length declared", false, true, false, 511),
        makeCase("32 MB JSON, chunked", false, false, true, 511),
        makeCase("32 MB JSON, until close", false, false, false, 511),
        makeCase("32 MB event stream", true, true, false, 511),
        makeCase("100 MB JSON, no length (refused)", false, false, false, 1600),
    };

    std::printf("%-34s %12s %12s %14s %14s %9s  %s\n", "reply", "longest ms", "GUI cpu ms", "alloc MB/MB",
                "fresh MB/MB", "wall ms", "outcome");
    for (int run = 0; run < runs; ++run) {
        for (const Case& c : cases) {
            FixedToken tokens;
            MCPClient client(tokens);
            client.setDeadline(std::chrono::minutes(5));
            std::optional<QString> out;
            auto call = [&]() -> QCoro::Task<> {
                try {
                    const ToolResult result = co_await client.call(u"echo"_s, QJsonObject());
                    out = u"%1 characters"_s.arg(result.text.size());
                } catch (const CloudError& error) {
                    out = error.message();
                }
            };
            // The session opens before the measured call.
            call();
            while (!out)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            out.reset();
            onService([&] { cloud->queueToolReply(c.reply); });

            QElapsedTimer wall;
            wall.start();
            const long faultsBefore = ThreadClock::minorFaults();
            const double cpuBefore = ThreadClock::ms();
            guiAllocated = 0;
            counted = true;
            double longest = 0;
            {
                Stretches stretches;
                call();
                while (!out)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                longest = stretches.longest();
            }
            counted = false;
            const double cpu = ThreadClock::ms() - cpuBefore;
            const long faults = ThreadClock::minorFaults() - faultsBefore;
            std::printf("%-34s %12.1f %12.1f %14.2f %14.2f %9lld  %s\n", c.name, longest, cpu,
                        double(guiAllocated.load()) / double(c.bytes), double(faults) * 4096.0 / double(c.bytes),
                        qint64(wall.elapsed()), qPrintable(*out));
            std::fflush(stdout);
        }
    }
    onService([&] { delete cloud; });
    serviceThread.quit();
    serviceThread.wait();
    return 0;
}
