/*
 * Runs the MCP client against a fake service in the same process and compares both what a call
 * returns and which requests the service saw. A client's first call opens a session with an
 * initialize request and a notification, and then the tool call itself goes out under the next id.
 * outcome() waits for such a call and turns its result or failure into one text that tables can
 * compare. The service gives a standing tool result unless a test has queued a special reply, held
 * the answers or changed how it responds. The later tests look at timing, memory, the client's
 * destruction, a module that cannot be loaded and redirects.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "FakeCloud.h"
#include "GapMeter.h"

#include "shared/cloud/CloudConfig.h"
#include "shared/cloud/CloudError.h"
#include "shared/cloud/CloudTokenSource.h"
#include "shared/cloud/MCPClient.h"
#include "shared/cloud/MCPReply.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include <sys/mman.h>
#include <time.h>

using namespace Qt::StringLiterals;

// Lets a whole reply be a column of the hostileReplies() table.
Q_DECLARE_METATYPE(FakeCloud::Reply)

namespace {

// Hands out its tokens in turn: the next one each time the service rejects one.
class ListTokens : public CloudTokenSource {
public:
    // Must hold at least one token, as an empty list would make the index in accessToken() -1.
    QStringList tokens{u"token-1"_s};
    int rejected = 0;

    QCoro::Task<QString> accessToken() override
    {
        // Stays on the last token once the list is used up: with two tokens, no rejection gives
        // index 0, one gives 1, and two or more still give 1.
        co_return tokens.at(std::min<qsizetype>(rejected, tokens.size() - 1));
    }
    void tokenRejected(const QString&) override { ++rejected; }
};

QJsonObject textItem(const QString& text)
{
    QJsonObject item;
    item.insert(u"type"_s, u"text"_s);
    item.insert(u"text"_s, text);
    return item;
}

// A call's outcome as one text: the result's text, or "error: " and the message.
QString outcome(MCPClient& client, const QString& tool, QJsonObject* structured = nullptr, int timeoutMs = EventWait::defaultTimeoutMs)
{
    std::optional<QString> out;
    // Everything is captured by reference, and the captures live in the lambda object itself, so
    // both have to be there for as long as the coroutine runs.
    auto run = [&]() -> QCoro::Task<> {
        try {
            const ToolResult result = co_await client.call(tool, QJsonObject());
            if (structured)
                *structured = result.structured;
            out = result.text;
        } catch (const CloudError& error) {
            // The prefix keeps a failure apart from a result with the same words: the "problem
            // text" row expects "Project not found" without it.
            out = u"error: "_s + error.message();
        }
    };
    // The coroutine starts at once and runs to its first wait. Dropping the returned task does not
    // end it; the event loop in the wait below carries it on.
    run();
    if (!QTest::qWaitFor([&] { return out.has_value(); }, timeoutMs))
        return u"(no answer)"_s;
    return *out;
}

// A thread never idle still spends this between two runs of the meter's timer.
constexpr int meterMs = 5;

// This thread's processor time for copying that many bytes once into memory never touched
// before, in milliseconds: what this machine charges for taking in that much at all. The
// median of five, in small pages as the reader's slices get them.
double freshCopyMs(qsizetype bytes)
{
    // Filling the source touches its pages before the clock starts, so the page faults that are
    // timed belong to the target.
    const QByteArray source(bytes, 'x');
    QList<double> times;
    for (int i = 0; i < 5; ++i) {
        // A new mapping in each round, because the system supplies its pages at the first write. A
        // buffer from the heap could be memory already in use, and the copy would look too cheap.
        void* target = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // A failed mapping gives 0, which leaves the caller's bound at meterMs alone.
        if (target == MAP_FAILED)
            return 0;
        ::madvise(target, size_t(bytes), MADV_NOHUGEPAGE);
        timespec before{};
        timespec after{};
        // The thread's processor time leaves out the moments when other programs have the
        // processor, but includes the kernel's work on page faults.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        std::memcpy(target, source.constData(), size_t(bytes));
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        ::munmap(target, size_t(bytes));
        // The nanosecond part may be negative and still come out right: from 1 s 900,000,000 ns to
        // 2 s 100,000,000 ns is 1000 - 800 = 200 ms.
        times.append(double(after.tv_sec - before.tv_sec) * 1e3 + double(after.tv_nsec - before.tv_nsec) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // Index 2 of five sorted times, so one very slow or very fast round does not move the result.
    return times.at(times.size() / 2);
}

// The service answers from a thread of its own while this lives, so that what the GUI
// thread does is the client's alone.
class ServiceThread {
public:
    // An object can be moved only from the thread it lives in, here the caller's. From then on the
    // service has to be reached through run(), as a direct call would race with its thread.
    explicit ServiceThread(FakeCloud& cloud)
        : m_cloud(cloud)
    {
        m_thread.start();
        m_cloud.moveToThread(&m_thread);
    }
    ~ServiceThread()
    {
        // Read outside the lambda, because inside it the current thread is the service's own. The
        // move back has to happen there, and before quit(), while that thread still handles calls.
        // Waiting for the end comes last, as destroying a running QThread aborts the program.
        QThread* gui = QThread::currentThread();
        run([&] { m_cloud.moveToThread(gui); });
        m_thread.quit();
        m_thread.wait();
    }
    template <typename Act>
    void run(Act act)
    {
        // Blocks until the act is done, so it may refer to the caller's locals and its effects are
        // there on return. Called from the service's own thread it would wait for itself for ever.
        QMetaObject::invokeMethod(&m_cloud, act, Qt::BlockingQueuedConnection);
    }

private:
    FakeCloud& m_cloud;
    QThread m_thread;
};

// Acts once, just before the first queued call to a reply's reader is delivered.
class BeforeReaderWakes : public QObject {
public:
    explicit BeforeReaderWakes(std::function<void()> act)
        : m_act(std::move(act))
    {
        // A filter on the application sees events for the objects of the GUI thread, so the reply
        // need not be known beforehand. Qt takes the filter out when this object is destroyed.
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // MetaCall is the event that carries a queued signal or call. The act is moved out of
        // m_act before it runs, so events that arrive meanwhile cannot start it a second time.
        if (m_act && event->type() == QEvent::MetaCall && qobject_cast<MCPReply*>(watched))
            std::exchange(m_act, {})();
        return false;
    }

private:
    std::function<void()> m_act;
};

} // namespace

class MCPClientTest : public QObject {
    Q_OBJECT

    FakeCloud m_cloud;
    // Where a redirect points in the last test. CloudConfig names just m_cloud, so a request that
    // arrives here comes from a redirect that was followed.
    FakeCloud m_elsewhere;

private slots:
    void initTestCase()
    {
        QVERIFY(m_cloud.start());
        QVERIFY(m_elsewhere.start());
        qputenv("QUILLMERE_CLOUD_HOST", m_cloud.origin().toEncoded());
        QCOMPARE(CloudConfig::origin(), m_cloud.origin());
    }

    void init()
    {
        m_cloud.reset();
        m_elsewhere.reset();
    }

    // Every row starts with a fresh client, so the first call opens the session with id 1.
    void wire_data()
    {
        // The setup picks a branch in wire(). The number of outcomes is also the number of calls
        // made, and the log lists all the requests those calls are allowed to cause, in order.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<QStringList>("log");

        // A log entry holds the method, "#" and the id if there is one, the tool's name, and "@"
        // and the session if one was sent. The notification has no id, so the first tool call gets
        // 2.
        const QString init1 = u"initialize #1"_s;
        const QString note1 = u"notifications/initialized @s1"_s;
        QTest::newRow("ids 1, notification, 2, 3")
            << u"plain"_s << QStringList{u"ok"_s, u"ok"_s}
            << QStringList{init1, note1, u"tools/call #2 echo @s1"_s, u"tools/call #3 echo @s1"_s};
        // The second call goes out with the expired token-1, is refused, and is repeated with
        // token-2. The repeat is the same request, so it keeps id 3 instead of taking 4.
        QTest::newRow("401 then success: same id twice")
            << u"expire after first"_s << QStringList{u"ok"_s, u"ok"_s}
            << QStringList{init1, note1, u"tools/call #2 echo @s1"_s, u"tools/call #3 echo @s1"_s,
                           u"tools/call #3 echo @s1"_s};
        // One repeat is allowed. When the second token is refused too, the call ends with a
        // request to sign in, and no third initialize is sent.
        QTest::newRow("second 401")
            << u"bad tokens"_s << QStringList{u"error: Sign in to Quillmere again."_s}
            << QStringList{init1, init1};
        // Without a session id a 404 cannot mean that the session was lost, so it is reported as
        // it is and nothing is opened again.
        QTest::newRow("404 with no id held")
            << u"no sessions, 404"_s << QStringList{u"error: Quillmere returned HTTP 404."_s}
            << QStringList{init1, u"notifications/initialized"_s, u"tools/call #2 echo"_s};
        // The waiting call already owns id 3, so the new initialize takes 4. The call is then sent
        // once more, still as 3 but under the new session s2.
        QTest::newRow("404 on a forgotten session reopens it")
            << u"forget after first"_s << QStringList{u"ok"_s, u"ok"_s}
            << QStringList{init1, note1, u"tools/call #2 echo @s1"_s, u"tools/call #3 echo @s1"_s,
                           u"initialize #4"_s, u"notifications/initialized @s2"_s,
                           u"tools/call #3 echo @s2"_s};
        // The 404 answers the notification and does not count as a lost session: the call still
        // goes out under s1 and succeeds.
        QTest::newRow("404 on the notification ends")
            << u"notification 404"_s << QStringList{u"ok"_s}
            << QStringList{init1, note1, u"tools/call #2 echo @s1"_s};
        QTest::newRow("event stream")
            << u"stream"_s << QStringList{u"ok"_s} << QStringList{init1, note1, u"tools/call #2 echo @s1"_s};
        // The service cuts off all its streams in this row, so the very first request fails and no
        // tool call follows.
        QTest::newRow("event stream cut off, initialize included")
            << u"cut off"_s << QStringList{u"error: Quillmere's response was cut off. Try again."_s}
            << QStringList{init1};
        QTest::newRow("stream: other ids skipped, wanted id found")
            << u"stream with other ids"_s << QStringList{u"seven"_s}
            << QStringList{init1, note1, u"tools/call #2 echo @s1"_s};
        QTest::newRow("stream without the wanted id")
            << u"stream without id"_s << QStringList{u"error: Quillmere's response was cut off. Try again."_s}
            << QStringList{init1, note1, u"tools/call #2 echo @s1"_s};
        QTest::newRow("stream: lines ended by CR alone")
            << u"CR stream"_s << QStringList{u"ok"_s} << QStringList{init1, note1, u"tools/call #2 echo @s1"_s};
        QTest::newRow("stream: one message over several data lines")
            << u"split stream"_s << QStringList{u"split"_s}
            << QStringList{init1, note1, u"tools/call #2 echo @s1"_s};
        QTest::newRow("json with charset") << u"charset"_s << QStringList{u"ok"_s}
                                           << QStringList{init1, note1, u"tools/call #2 echo @s1"_s};
        QTest::newRow("json without content type")
            << u"no content type"_s << QStringList{u"ok"_s} << QStringList{init1, note1, u"tools/call #2 echo @s1"_s};
        // This type does not count as a stream, so the body is read as JSON, and a text that
        // starts with "data:" is not JSON.
        QTest::newRow("event stream type is case-sensitive")
            << u"upper-case stream"_s << QStringList{u"error: Quillmere sent an unreadable response."_s}
            << QStringList{init1, note1, u"tools/call #2 echo @s1"_s};
        // A notification expects no answer, so an empty 204 is enough for it, whereas a tool call
        // needs a body to read.
        QTest::newRow("204 to a request; the notification's is fine")
            << u"204"_s << QStringList{u"error: Quillmere sent an unreadable response."_s}
            << QStringList{init1, note1, u"tools/call #2 echo @s1"_s};
        QTest::newRow("not json") << u"not json"_s << QStringList{u"error: Quillmere sent an unreadable response."_s}
                                  << QStringList{init1, note1, u"tools/call #2 echo @s1"_s};
        QTest::newRow("500") << u"500"_s << QStringList{u"error: Quillmere returned HTTP 500."_s}
                             << QStringList{init1, note1, u"tools/call #2 echo @s1"_s};
        QTest::newRow("result with error")
            << u"result and error"_s << QStringList{u"error: Tool exploded"_s}
            << QStringList{init1, note1, u"tools/call #2 echo @s1"_s};
        QTest::newRow("error without message")
            << u"error without message"_s << QStringList{u"error: Quillmere returned an error."_s}
            << QStringList{init1, note1, u"tools/call #2 echo @s1"_s};
        // The only content is an image, so there is no text to show and the message is made from
        // the tool's name.
        QTest::newRow("isError without text")
            << u"isError"_s << QStringList{u"error: echo failed."_s}
            << QStringList{init1, note1, u"tools/call #2 echo @s1"_s};
        QTest::newRow("problem text without isError")
            << u"problem text"_s << QStringList{u"Project not found"_s}
            << QStringList{init1, note1, u"tools/call #2 echo @s1"_s};
        // The texts are joined with a line feed and the image between them is left out.
        QTest::newRow("texts and an image")
            << u"texts and image"_s << QStringList{u"one\ntwo"_s}
            << QStringList{init1, note1, u"tools/call #2 echo @s1"_s};
        // Resetting forgets the session but not the count of ids, so the next initialize is 3 and
        // the call after it 4.
        QTest::newRow("resetSession initialises again without the old id")
            << u"reset after first"_s << QStringList{u"ok"_s, u"ok"_s}
            << QStringList{init1, note1, u"tools/call #2 echo @s1"_s, u"initialize #3"_s,
                           u"notifications/initialized @s2"_s, u"tools/call #4 echo @s2"_s};
    }

    void wire()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, outcomes);
        QFETCH(QStringList, log);

        ListTokens tokens;
        MCPClient client(tokens);
        QJsonObject ok;
        // The standing answer for tool calls that have no queued reply of their own.
        ok.insert(u"content"_s, QJsonArray{textItem(u"ok"_s)});
        m_cloud.setToolResult(u"echo"_s, ok);
        // Queues a reply for the row's tool call. An empty type leaves the Content-Type header out
        // altogether instead of sending an empty one.
        auto queue = [&](int status, QByteArray type, QByteArray body) {
            FakeCloud::Reply reply{status, {}, body};
            if (!type.isEmpty())
                reply.headers.append({"Content-Type", type});
            m_cloud.queueToolReply(reply);
        };
        // The service puts the id of the request it answers in place of $ID, so the fixed text
        // fits whichever id the client chose.
        const QByteArray okReply = R"({"jsonrpc":"2.0","id":$ID,"result":{"content":[{"type":"text","text":"ok"}]}})";

        if (setup == u"expire after first"_s) {
            tokens.tokens = {u"token-1"_s, u"token-2"_s};
            m_cloud.acceptToken(u"token-2"_s);
        } else if (setup == u"bad tokens"_s) {
            // The service is told of neither token, so it refuses both.
            tokens.tokens = {u"stale"_s, u"staler"_s};
        } else if (setup == u"no sessions, 404"_s) {
            m_cloud.setSendsSessionIDs(false);
            queue(404, {}, {});
        } else if (setup == u"notification 404"_s) {
            m_cloud.setNotificationStatus(404);
        } else if (setup == u"stream"_s) {
            m_cloud.setStreamStyle(FakeCloud::StreamStyle::eventStream);
        } else if (setup == u"cut off"_s) {
            m_cloud.setStreamStyle(FakeCloud::StreamStyle::cutOff);
        } else if (setup == u"stream with other ids"_s || setup == u"stream without id"_s) {
            // No blank line parts these messages, so the reader has to take each data line that is
            // a whole message by itself. The first is a notification without an id, which has to
            // be passed over.
            QByteArray body = "data: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\"}\n"
                              "data: {\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{\"content\":[{\"text\":\"seven\"}]}}\n"
                              "data: not json\n: comment\n"
                              "data: {\"jsonrpc\":\"2.0\",\"id\":8,\"result\":{\"content\":[{\"text\":\"eight\"}]}}\n";
            // The wanted id (2) answers with the text of id 7's message, so that only a
            // reader that skips the others reports "seven".
            if (setup == u"stream with other ids"_s)
                body = body.replace("\"id\":7", "\"id\":$ID").replace("\"id\":8", "\"id\":9");
            else
                body.replace("\"id\":8", "\"id\":\"$ID\"");
            // In the row without the wanted id the last message carries "2" as a string. It must
            // not pass for the number 2, so the stream ends with the call unanswered.
            queue(200, "text/event-stream", body);
        } else if (setup == u"CR stream"_s) {
            // The two carriage returns at the end close the event. A reader that splits at line
            // feeds alone would see one long line beginning with "event:" and find no data.
            queue(200, "text/event-stream", "event: message\r: note\rdata: " + okReply + "\r\r");
        } else if (setup == u"split stream"_s) {
            // Joined with LF the lines make the message; the one in the middle is an object
            // of its own, which must not end the event. The next event is not the answer.
            queue(200, "text/event-stream",
                  "event: message\ndata: {\"jsonrpc\":\"2.0\",\"id\":$ID,\ndata: \"result\":{\"content\":[\n"
                  "data: {\"type\":\"text\",\"text\":\"split\"}\ndata:]}}\n\n"
                  "data: {\"jsonrpc\":\"2.0\",\"id\":$ID,\"result\":{\"content\":[]}}\n\n");
        } else if (setup == u"charset"_s) {
            queue(200, "application/json; charset=utf-8", okReply);
        } else if (setup == u"no content type"_s) {
            queue(200, {}, okReply);
        } else if (setup == u"upper-case stream"_s) {
            queue(200, "Text/Event-Stream", "data: " + okReply + "\n");
        } else if (setup == u"204"_s) {
            m_cloud.setNotificationStatus(204);
            queue(204, {}, {});
        } else if (setup == u"not json"_s) {
            queue(200, "application/json", "<html>oops</html>");
        } else if (setup == u"500"_s) {
            // The body is a good answer, so the row shows that the status decides before the body
            // is looked at.
            queue(500, "application/json", okReply);
        } else if (setup == u"result and error"_s) {
            // Holds a result as well as an error, and the error has to win.
            queue(200, "application/json",
                  R"({"jsonrpc":"2.0","id":$ID,"result":{"content":[]},"error":{"code":-1,"message":"Tool exploded"}})");
        } else if (setup == u"error without message"_s) {
            queue(200, "application/json", R"({"jsonrpc":"2.0","id":$ID,"error":{"code":-1}})");
        } else if (setup == u"isError"_s) {
            queue(200, "application/json",
                  R"({"jsonrpc":"2.0","id":$ID,"result":{"content":[{"type":"image","data":"AA=="}],"isError":true}})");
        } else if (setup == u"problem text"_s) {
            queue(200, "application/json",
                  R"({"jsonrpc":"2.0","id":$ID,"result":{"content":[{"type":"text","text":"Project not found"}],"isError":false}})");
        } else if (setup == u"texts and image"_s) {
            queue(200, "application/json",
                  R"({"jsonrpc":"2.0","id":$ID,"result":{"content":[{"type":"text","text":"one"},)"
                  R"({"type":"image","data":"AA==","mimeType":"image/png"},{"type":"text","text":"two"}]}})");
        }

        QStringList seen;
        for (qsizetype i = 0; i < outcomes.size(); ++i) {
            // The changes below come before the second call, when the first has already opened
            // session s1 with token-1.
            if (i == 1 && setup == u"forget after first"_s)
                m_cloud.forgetSessions();
            if (i == 1 && setup == u"expire after first"_s)
                m_cloud.expireToken(u"token-1"_s);
            if (i == 1 && setup == u"reset after first"_s) {
                client.resetSession();
                QCOMPARE(client.sessionID(), std::nullopt);
            }
            seen.append(outcome(client, u"echo"_s));
        }
        QCOMPARE(seen, outcomes);
        // The log catches what the outcomes cannot show, such as a needless repeat or a changed id
        // behind a correct answer.
        QCOMPARE(m_cloud.mcpLog(), log);
    }

    void structuredContentIsKept()
    {
        ListTokens tokens;
        MCPClient client(tokens);
        QJsonObject result;
        result.insert(u"content"_s, QJsonArray{textItem(u"listed"_s)});
        QJsonObject structured;
        structured.insert(u"count"_s, 2);
        result.insert(u"structuredContent"_s, structured);
        m_cloud.setToolResult(u"echo"_s, result);
        QJsonObject got;
        // The text and the structured part come out of the same reply, and neither may displace
        // the other.
        QCOMPARE(outcome(client, u"echo"_s, &got), u"listed"_s);
        QCOMPARE(got, structured);
    }

    void twoFirstCallsShareOneInitialize()
    {
        ListTokens tokens;
        MCPClient client(tokens);
        QJsonObject ok;
        ok.insert(u"content"_s, QJsonArray{textItem(u"ok"_s)});
        m_cloud.setToolResult(u"echo"_s, ok);
        // Holding the answers before the first call keeps initialize open, so that the second call
        // starts while the session is still being set up.
        m_cloud.hold();

        QStringList results;
        auto run = [&]() -> QCoro::Task<> {
            try {
                const ToolResult result = co_await client.call(u"echo"_s, QJsonObject());
                results.append(result.text);
            } catch (const CloudError& error) {
                results.append(error.message());
            }
        };
        // Both calls run up to their first wait right here, before the event loop turns: the first
        // sends initialize, and the second has to join it.
        run();
        run();
        QTRY_COMPARE_WITH_TIMEOUT(m_cloud.heldCount(), 1, EventWait::defaultTimeoutMs);
        m_cloud.release();
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, EventWait::defaultTimeoutMs);
        QCOMPARE(results, (QStringList{u"ok"_s, u"ok"_s}));
        const QStringList log = m_cloud.mcpLog();
        QCOMPARE(log.count(u"initialize #1"_s), 1);
        // One initialize, one notification and two tool calls. The two calls may arrive in either
        // order, so they are looked up rather than compared by position.
        QCOMPARE(log.size(), 4);
        QVERIFY(log.contains(u"tools/call #2 echo @s1"_s));
        QVERIFY(log.contains(u"tools/call #3 echo @s1"_s));
    }

    // A reply too large, too slow or too chatty neither takes the memory it asks for, nor
    // keeps the call open for ever, nor holds up the GUI thread: the reply is taken a slice
    // per turn as it arrives, and what is large is joined, parsed and converted elsewhere.
    // No turn of the event loop may cost what merely copying the largest allowed reply into
    // fresh memory once costs on this machine: a slice costs a hundredth of that, while
    // joining, decoding or converting a whole reply on the GUI thread costs more.
    void hostileReplies_data()
    {
        QTest::addColumn<FakeCloud::Reply>("reply");
        // The client's own limit for the call. The test itself waits 180 seconds, longer than the
        // largest of these, so that the client's error ends a slow row.
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<QString>("result");

        const QString tooLarge = u"error: Quillmere's response was larger than 32 MB."_s;
        const QString tooSlow = u"error: Quillmere didn't answer in time. Try again."_s;
        // 511 pieces of 65,536 bytes are 33,488,896. One piece more would make 33,554,432, which
        // is 32 MiB before the message around it is counted.
        const QString allowed = u"33488896 times x"_s;
        const QByteArray json = "application/json";
        const QByteArray stream = "text/event-stream";
        const QByteArray textStart = "{\"jsonrpc\":\"2.0\",\"id\":$ID,\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"";
        const QByteArray textEnd = "\"}]}}";
        const QByteArray progress = "data: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\",\"params\":{}}\n";
        // One piece is 64 KiB, and 1600 of them make 104,857,600 bytes, the 100 MB of the row
        // names.
        const QByteArray megabytes(64 * 1024, 'x');
        // Describes a reply as a start, a piece with its number of repeats and a tail, so the
        // table holds a few KiB per row rather than the whole body.
        auto reply = [](QByteArray type, QByteArray body, QByteArray piece, qint64 pieces, QByteArray tail,
                        int intervalMs) {
            FakeCloud::Reply r{200, {{"Content-Type", type}}, body};
            r.piece = piece;
            r.pieces = pieces;
            r.tail = tail;
            r.pieceIntervalMs = intervalMs;
            return r;
        };
        // Without a declared length the client cannot refuse the reply from its headers and has to
        // count what arrives. The body then ends with the last chunk or with the connection. The
        // reply is taken by value, so the original row is not changed.
        auto undeclared = [](FakeCloud::Reply r, bool chunked) {
            r.lengthDeclared = false;
            r.chunked = chunked;
            return r;
        };
        const FakeCloud::Reply hugeJson = reply(json, textStart, megabytes, 1600, textEnd, 0);
        const FakeCloud::Reply hugeEvent = reply(stream, "data: " + textStart, megabytes, 1600, textEnd + "\n", 0);
        QTest::newRow("100 MB JSON") << hugeJson << 120000 << tooLarge;
        QTest::newRow("100 MB JSON, until close") << undeclared(hugeJson, false) << 120000 << tooLarge;
        QTest::newRow("100 MB JSON, chunked") << undeclared(hugeJson, true) << 120000 << tooLarge;
        QTest::newRow("100 MB event") << hugeEvent << 120000 << tooLarge;
        QTest::newRow("100 MB event, chunked") << undeclared(hugeEvent, true) << 120000 << tooLarge;
        // Just below the limit: 511 pieces and the message around them.
        const FakeCloud::Reply largest = reply(json, textStart, megabytes, 511, textEnd, 0);
        QTest::newRow("32 MB JSON") << largest << 120000 << allowed;
        QTest::newRow("32 MB JSON, chunked") << undeclared(largest, true) << 120000 << allowed;
        // Progress messages stand before and after the large one, so it has to be found inside a
        // stream and not just at its start.
        QTest::newRow("32 MB event")
            << reply(stream, progress + "data: " + textStart, megabytes, 511, textEnd + "\n" + progress, 0) << 120000
            << allowed;
        // At 70 bytes each the events come to 21,000,000 bytes, below the limit, so this row is
        // about the number of messages and not their size.
        QTest::newRow("300,000 progress events, then the reply")
            << reply(stream, {}, progress, 300000, "data: " + textStart + "ok" + textEnd + "\n", 0) << 120000
            << u"ok"_s;
        // Sent in full this would take 50,000 seconds. The deadline has to cover the whole call:
        // one that started again with each byte would not run out.
        QTest::newRow("a byte every 50 ms") << reply(json, textStart, "x", 1000000, textEnd, 50) << 1000 << tooSlow;
        QTest::newRow("progress every 50 ms") << reply(stream, {}, progress, 1000000, {}, 50) << 1000 << tooSlow;
    }
    void hostileReplies()
    {
        QFETCH(FakeCloud::Reply, reply);
        QFETCH(int, deadlineMs);
        QFETCH(QString, result);
        ListTokens tokens;
        MCPClient client(tokens);
        client.setDeadline(std::chrono::milliseconds(deadlineMs));
        QJsonObject ok;
        ok.insert(u"content"_s, QJsonArray{textItem(u"ok"_s)});
        m_cloud.setToolResult(u"echo"_s, ok);
        ServiceThread service(m_cloud);
        // The session opens before the measured call.
        QCOMPARE(outcome(client, u"echo"_s), u"ok"_s);
        // Measured before the meter starts, so that the copying is not counted as the client's
        // work. If the copy takes 8 ms, the bound is 5 + 8 = 13 ms.
        const double bound = meterMs + freshCopyMs(MCPReply::maxMessageBytes);

        // Queued only now, since the call that opens the session would otherwise have used it up.
        service.run([&] { m_cloud.queueToolReply(reply); });
        auto gaps = std::make_unique<GapMeter>(meterMs);
        QString got = outcome(client, u"echo"_s, nullptr, 180000);
        // The readings are taken first and the meter is removed after them, so that counting the
        // characters below does not fall into the measurement.
        const qint64 longest = gaps->longest();
        const qint64 longestWall = gaps->longestWall();
        const qint64 mostFresh = gaps->mostFresh();
        gaps.reset();
        // Turns the long text into its length so that the table and a failure message stay short.
        // Counting every character also shows that no byte was lost or changed; short results such
        // as "ok" are left alone.
        if (got.size() > 1000 && got.count(u'x') == got.size())
            got = u"%1 times x"_s.arg(got.size());
        QCOMPARE(got, result);
        QVERIFY2(longest < bound, qPrintable(u"the GUI thread worked %1 ms without a break (%2 ms by the clock), "
                                             u"more than %3 ms"_s.arg(longest).arg(longestWall).arg(bound)));
        // A slice is a few hundred KiB; a whole reply copied or decoded at once is tens of MB.
        QVERIFY2(mostFresh < MCPReply::maxMessageBytes / 4,
                 qPrintable(u"the GUI thread touched %1 KiB of fresh memory in one stretch"_s.arg(mostFresh / 1024)));
    }

    // The client's replies go with it while calls still wait on them. Nothing of those calls
    // may run on afterwards, neither at their deadline nor on the turn that reads more of a
    // reply: above the reply is the client itself.
    void callsWaitingWhenTheClientGoes_data()
    {
        QTest::addColumn<QString>("moment");

        QTest::newRow("held until after its deadline") << u"held"_s;
        QTest::newRow("its answer just come in") << u"answer"_s;
        QTest::newRow("stream being read in slices") << u"slices"_s;
    }
    void callsWaitingWhenTheClientGoes()
    {
        QFETCH(QString, moment);
        // Two of the moments keep the answer back at the service; the third needs one that is
        // already flowing.
        const bool held = moment != u"slices"_s;
        ListTokens tokens;
        // Held by pointer so that the test can destroy the client in the middle of a call.
        auto client = std::make_unique<MCPClient>(tokens);
        if (moment == u"held"_s)
            client->setDeadline(std::chrono::milliseconds(1000));
        QJsonObject ok;
        ok.insert(u"content"_s, QJsonArray{textItem(u"ok"_s)});
        m_cloud.setToolResult(u"echo"_s, ok);
        QCOMPARE(outcome(*client, u"echo"_s), u"ok"_s);

        if (held) {
            // The session is already open, so what is held is the tool call and not initialize.
            m_cloud.holdNext(u"echo"_s);
        } else {
            const QByteArray progress = "data: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\"}\n";
            FakeCloud::Reply stream{200, {{"Content-Type", "text/event-stream"}}, {}};
            stream.piece = progress;
            // So many events that the stream is still running when the client is destroyed.
            stream.pieces = 1000000;
            m_cloud.queueToolReply(stream);
        }
        bool ended = false;
        auto run = [&]() -> QCoro::Task<> {
            try {
                co_await client->call(u"echo"_s, QJsonObject());
            } catch (const CloudError&) {
            }
            // Reached after a result as well as after an error, so it stays false only if the
            // coroutine is not resumed at all.
            ended = true;
        };
        run();
        if (held) {
            QTRY_COMPARE_WITH_TIMEOUT(m_cloud.heldCount(), 1, EventWait::defaultTimeoutMs);
        } else {
            // The request in the log shows that the call has reached the service, and the short
            // wait after it lets the client get into reading the stream.
            QTRY_VERIFY_WITH_TIMEOUT(m_cloud.mcpLog().contains(u"tools/call #3 echo @s1"_s),
                                     EventWait::defaultTimeoutMs);
            QTest::qWait(100);
        }
        if (moment == u"answer"_s) {
            // The reader has heard of the answer and is to go on at the next turn.
            BeforeReaderWakes goes([&] { client.reset(); });
            // The filter is in place before the answer is let go, so the reader's first wake-up
            // cannot slip past it.
            m_cloud.release();
            QTRY_VERIFY_WITH_TIMEOUT(!client, EventWait::defaultTimeoutMs);
        }
        // Destroys the client in the other two cases; after "answer" the pointer is already empty
        // and nothing happens.
        client.reset();
        // 1500 ms goes past the 1000 ms deadline, so a timer that outlived the client would have
        // fired by then.
        QTest::qWait(moment == u"held"_s ? 1500 : 500);
        QVERIFY(!ended);
    }

    // Without the network module a call fails with why, and nothing is sent.
    void missingNetworkModuleFailsTheCall()
    {
        qputenv("QUILLMERE_HTTP_MODULE", "/nonexistent/libquillmere_http.so");
        // A failed check returns from the function early, and the guard clears the variable on
        // that way out too, so later tests can load the module.
        auto restore = qScopeGuard([] { qunsetenv("QUILLMERE_HTTP_MODULE"); });
        ListTokens tokens;
        MCPClient client(tokens);
        const QString result = outcome(client, u"list_projects"_s);
        // Just the beginning is compared, because the reason after it is not fixed by this test.
        QVERIFY2(result.startsWith(u"error: Quillmere's network module could not be opened: "_s), qPrintable(result));
        QVERIFY(m_cloud.requests().isEmpty());
    }

    // Qt would otherwise send the token and the body on to wherever the service points.
    void redirectElsewhereIsNotFollowed()
    {
        ListTokens tokens;
        MCPClient client(tokens);
        // The target is a running service at its own MCP path, so a redirect that was followed
        // would show up in its requests.
        m_cloud.redirectMcpTo(m_elsewhere.origin().resolved(QUrl(u"/functions/v1/mcp"_s)));
        const QString result = outcome(client, u"echo"_s);
        QVERIFY2(result.startsWith(u"error: "_s), qPrintable(result));
        // The one request is initialize: the client gives up at the redirect and does not try
        // again.
        QCOMPARE(m_cloud.requests().size(), 1);
        QVERIFY(m_elsewhere.requests().isEmpty());
    }
};

QM_TEST(MCPClientTest)
#include "mcpclient.moc"
