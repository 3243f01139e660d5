#include "TestRegistry.h"

#include "BadgeListener.h"
#include "EventWait.h"
#include "GapMeter.h"
#include "NotificationListener.h"
#include "TurnFixture.h"

#include "core/appstore/Turns.h"
#include "core/appstore/Notifier.h"

#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <limits>

using namespace Qt::StringLiterals;
using namespace StoreFixture;
using namespace TurnFixture;

namespace {

const QString errorLine = uR"({"type":"error","message":"boom"})"_s;
const QString finishedLine = uR"({"type":"turn.completed","usage":{"input_tokens":3,"output_tokens":4}})"_s;
const QByteArray hugeToolLineStart = "{\"type\":\"item.completed\",\"item\":{\"id\":\"c1\",\"type\":\"command_execution\","
                                     "\"command\":\"cat big\",\"status\":\"completed\",\"exit_code\":0,\"aggregated_output\":\"";

// This thread's processor time for copying `bytes` once into memory it never used before,
// the least of three tries.
qint64 freshCopyMilliseconds(const QByteArray& bytes)
{
    qint64 least = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 3; ++i) {
        timespec before{}, after{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        const QByteArray copy(bytes.constData(), bytes.size());
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        least = std::min(least, (qint64(after.tv_sec) - before.tv_sec) * 1000 + (after.tv_nsec - before.tv_nsec) / 1000000);
    }
    return least;
}

QByteArray message(const QByteArray& text)
{
    return "{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_message\",\"text\":\"" + text + "\"}}\n";
}

} // namespace

class TurnsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<NotificationListener> listener;
    std::unique_ptr<BadgeListener> badge;
    std::unique_ptr<QTemporaryDir> tmp;
    Repo r;
    Workspace w;

    // A store over one workspace; its folder is a plain one (the checkpoint fails, which
    // only leaves the message without one).
    std::unique_ptr<AppStore> makeStore(AgentKind agent = AgentKind::codex)
    {
        r = repo(u"proj"_s);
        w = workspace(r, u"w <1> & co"_s, 1);
        w.agent = agent;
        w.branch = u"quillmere/a&b"_s;
        w.path = tmp->filePath(u"ws"_s);
        QDir().mkpath(w.path);
        writeState({r}, {w});
        return std::make_unique<AppStore>();
    }

private slots:
    void initTestCase()
    {
        listener = std::make_unique<NotificationListener>();
        QVERIFY(listener->owned());
        badge = std::make_unique<BadgeListener>();
        QVERIFY(badge->connected());
    }

    void init()
    {
        reset();
        presetLoginEnvironment();
        tmp = std::make_unique<QTemporaryDir>();
        listener->posted.clear();
        ApplicationActivity::setQuery({});
        UserDefaults::standard().remove(Notifier::notifyOnFinishKey);
    }

    void cleanup() { ApplicationActivity::setQuery({}); }

    // status × error event × finished event × stop × queued message × selected in front.
    void exitMatrix_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<bool>("front");
        for (int status : {0, 1, 2, 130})
            for (bool error : {false, true})
                for (bool finished : {false, true})
                    for (bool stop : {false, true})
                        for (bool queued : {false, true})
                            for (bool front : {false, true}) {
                                const QString name = u"exit %1%2%3%4%5%6"_s.arg(status)
                                                         .arg(error ? u" error"_s : QString())
                                                         .arg(finished ? u" finished"_s : QString())
                                                         .arg(stop ? u" stop"_s : QString())
                                                         .arg(queued ? u" queued"_s : QString())
                                                         .arg(front ? u" front"_s : QString());
                                QTest::newRow(qPrintable(name)) << status << error << finished << stop << queued
                                                                << front;
                            }
    }

    void exitMatrix()
    {
        QFETCH(int, status);
        QFETCH(bool, error);
        QFETCH(bool, finished);
        QFETCH(bool, stop);
        QFETCH(bool, queued);
        QFETCH(bool, front);

        auto store = makeStore();
        const Agent agent(tmp->filePath(u"agent"_s));
        QStringList steps;
        // Status 2 is the shell dying of the interrupt itself.
        if (stop && status != 2)
            steps << u"on-interrupt %1"_s.arg(status);
        if (error)
            steps << u"print "_s + errorLine;
        if (finished)
            steps << u"print "_s + finishedLine;
        for (int i = 1; i <= 8; ++i)
            steps << u"stderr line %1"_s.arg(i);
        steps << u"wait"_s << u"exit %1"_s.arg(status);
        agent.steps(steps, 1);
        agent.steps({u"exit 0"_s}, 2);

        if (front) {
            store->select(w.id);
            ApplicationActivity::setQuery([] { return true; });
        }
        const int badgesBefore = int(badge->messages.size());
        store->send(u"go"_s, w.id);
        QVERIFY(agent.waiting(1));
        QVERIFY(store->isRunning(w.id));
        if (stop) {
            store->stop(w.id);
            // Queued after the stop, before the exit: it must stay queued.
            if (queued)
                store->send(u"next"_s, w.id);
        } else {
            if (queued)
                store->send(u"next"_s, w.id);
            agent.release(1);
        }
        QVERIFY(QTest::qWaitFor([&] { return !store->isRunning(w.id); }, EventWait::defaultTimeoutMs));

        const bool stopped = stop || status == 2 || status == 130;
        const bool sendsNext = queued && !stopped;
        QStringList expected{u"user"_s, u"go"_s};
        if (error)
            expected << u"error"_s << u"boom"_s;
        if (finished)
            expected << u"summary"_s << u"7 tokens"_s;
        if (status != 0 && !error && !finished) {
            expected << u"error"_s
                     << (stopped ? u"Stopped."_s
                                 : u"Codex exited with code %1.\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8"_s
                                       .arg(status));
        }
        if (sendsNext)
            expected << u"user"_s << u"next"_s;
        QStringList actual;
        for (const ChatItem& i : store->transcript(w.id))
            actual << rawValue(i.kind) << i.text;
        QCOMPARE(actual, expected);
        QCOMPARE(agent.calls(), sendsNext ? 2 : 1);
        QCOMPARE(store->queued(w.id).size(), queued && !sendsNext ? 1 : 0);
        QVERIFY(store->running().isEmpty());
        QVERIFY(store->turns().stopRequested().isEmpty());

        // The turn that ended last decides the marks: the queued one exits 0 without events.
        const bool failed = !sendsNext && (error || (status != 0 && !finished));
        QCOMPARE(store->unread().contains(w.id), !front);
        QVERIFY(QTest::qWaitFor([&] { return badge->messages.size() > badgesBefore + (front ? 1 : 0); },
                                EventWait::defaultTimeoutMs));
        QVERIFY(QTest::qWaitFor([&] { return badge->counts.last() == (front ? -1 : 1); }, EventWait::defaultTimeoutMs));
        if (front) {
            // Posts reach the service in order: once a later one arrives alone, the turn
            // posted nothing.
            Workspace sentinel = workspace(r, u"sentinel"_s, 9);
            Notifier::turnFinished(sentinel, false);
            QVERIFY(QTest::qWaitFor([&] { return !listener->posted.isEmpty(); }, EventWait::defaultTimeoutMs));
            QCOMPARE(listener->posted.size(), 1);
            QCOMPARE(listener->posted[0].title, u"sentinel is done"_s);
        } else {
            QVERIFY(QTest::qWaitFor([&] { return !listener->posted.isEmpty(); }, EventWait::defaultTimeoutMs));
            QCOMPARE(listener->posted.size(), 1);
            QCOMPARE(listener->posted[0].title, failed ? u"w <1> & co needs attention"_s : u"w <1> & co is done"_s);
        }
    }

    // Without a stop asked for through the store, the way the agent ended decides: the
    // interrupt or terminate signal, or an exit with either's number or with the shell's
    // code for an interrupted command, counts as stopped; any other signal or code fails.
    void endsThatCountAsStopped_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("item");
        QTest::newRow("killed by the terminate") << u"signal TERM"_s << u"Stopped."_s;
        QTest::newRow("killed by the interrupt") << u"signal INT"_s << u"Stopped."_s;
        QTest::newRow("killed by the kill") << u"signal KILL"_s << u"Codex exited with code 9.\n"_s;
        QTest::newRow("exit 15") << u"exit 15"_s << u"Stopped."_s;
        QTest::newRow("exit 143") << u"exit 143"_s << u"Codex exited with code 143.\n"_s;
    }

    void endsThatCountAsStopped()
    {
        QFETCH(QString, step);
        QFETCH(QString, item);
        const bool stopped = item == u"Stopped.";
        auto store = makeStore();
        const Agent agent(tmp->filePath(u"agent"_s));
        agent.steps({u"wait"_s, step}, 1);
        agent.steps({u"exit 0"_s}, 2);

        store->send(u"go"_s, w.id);
        QVERIFY(agent.waiting(1));
        store->send(u"next"_s, w.id);
        agent.release(1);
        // A stopped turn keeps the queued message; any other end sends it.
        QVERIFY(QTest::qWaitFor(
            [&] { return !store->isRunning(w.id) && store->queued(w.id).size() == (stopped ? 1 : 0); }, EventWait::defaultTimeoutMs));
        QStringList expected{u"user"_s, u"go"_s, u"error"_s, item};
        if (!stopped)
            expected << u"user"_s << u"next"_s;
        QStringList actual;
        for (const ChatItem& i : store->transcript(w.id))
            actual << rawValue(i.kind) << i.text;
        QCOMPARE(actual, expected);
        QCOMPARE(agent.calls(), stopped ? 1 : 2);
        // The turn that ended last posts: the stopped one, or the clean one after it.
        QVERIFY(QTest::qWaitFor([&] { return !listener->posted.isEmpty(); }, EventWait::defaultTimeoutMs));
        QCOMPARE(listener->posted.last().title, stopped ? u"w <1> & co needs attention"_s : u"w <1> & co is done"_s);
    }

    void notificationNamesTheWorkspaceAgentAndCanBeTurnedOff()
    {
        // An extra chat with another agent: the exit item names the chat's agent, the
        // notification the workspace's.
        auto store = makeStore(AgentKind::claude);
        const std::optional<QUuid> extra = store->addChat(w.id, AgentKind::codex);
        QVERIFY(extra);
        const Agent agent(tmp->filePath(u"agent"_s));
        agent.steps({u"stderr nope"_s, u"exit 3"_s});

        store->send(u"hi"_s, *extra);
        QTRY_VERIFY_WITH_TIMEOUT(!store->isRunning(*extra), EventWait::defaultTimeoutMs);
        QCOMPARE(store->transcript(*extra).last().text, u"Codex exited with code 3.\nnope"_s);
        QVERIFY(store->unread().contains(w.id));
        QTRY_COMPARE(listener->posted.size(), 1);
        const NotificationListener::Posted& n = listener->posted[0];
        QCOMPARE(n.title, u"w <1> & co needs attention"_s);
        // The listener reads no markup, so the body is sent as it is.
        QCOMPARE(n.body, u"Claude Code finished its turn on quillmere/a&b."_s);
        QCOMPARE(n.appName, u"Quillmere"_s);
        QVERIFY(n.actions.contains(u"default"_s));

        // A click selects the workspace.
        QVERIFY(store->selection() != w.id);
        bool clicked = false;
        connect(&UserNotificationCenter::shared(), &UserNotificationCenter::clicked, store.get(),
                [&](const QVariantMap& info) { clicked = Notifier::open(*store, info); });
        listener->click(n.id);
        QTRY_VERIFY(clicked);
        QCOMPARE(store->selection(), w.id);
        QVERIFY(!store->unread().contains(w.id));

        // Turned off: still unread, nothing posted.
        store->select(std::nullopt);
        UserDefaults::standard().setValue(Notifier::notifyOnFinishKey, false);
        store->send(u"again"_s, *extra);
        QTRY_VERIFY_WITH_TIMEOUT(!store->isRunning(*extra), EventWait::defaultTimeoutMs);
        QVERIFY(store->unread().contains(w.id));
        QTest::qWait(150);
        QCOMPARE(listener->posted.size(), 1);
    }

    void clickOnAGoneOrArchivedWorkspaceSelectsNothing()
    {
        auto store = makeStore();
        Workspace archived = workspace(r, u"old"_s, 2);
        archived.archived = true;
        writeState({r}, {w, archived});
        AppStore fresh;
        const auto info = [](const QUuid& id) {
            return QVariantMap{{Notifier::workspaceKey, JsonCoding::uuidText(id)}};
        };
        QVERIFY(!Notifier::open(fresh, info(archived.id)));
        QVERIFY(!Notifier::open(fresh, info(QUuid::createUuid())));
        QVERIFY(!Notifier::open(fresh, QVariantMap{{Notifier::workspaceKey, u"not an id"_s}}));
        QVERIFY(!Notifier::open(fresh, QVariantMap{{Notifier::workspaceKey, 5}}));
        QCOMPARE(fresh.selection(), std::nullopt);
        QVERIFY(Notifier::open(fresh, info(w.id)));
        QCOMPARE(fresh.selection(), w.id);
    }

    void markupIsEscapedOnlyForAServiceThatReadsIt()
    {
        // A centre of its own, so that it asks this listener's capabilities afresh.
        listener->capabilities = {u"actions"_s, u"body"_s, u"body-markup"_s};
        UserNotificationCenter center(QDBusConnection::sessionBus());
        center.add({u"<t>"_s, u"on <b>&x"_s, {}, true});
        QTRY_COMPARE(listener->posted.size(), 1);
        QCOMPARE(listener->posted[0].title, u"<t>"_s);
        QCOMPARE(listener->posted[0].body, u"on &lt;b&gt;&amp;x"_s);
        listener->capabilities = {u"actions"_s, u"body"_s};
    }

    // A line of tens of megabytes (a tool that printed a large file) is parsed, and its
    // item encoded for the transcript file, off the GUI thread: the event loop keeps
    // running meanwhile, the events before and after it keep their order, and the
    // transcript gets the whole output. (The turn's end still waits for the file.)
    // A line of 60 MB passes the GUI thread only as the pieces it was read in: no turn
    // copies or decodes it whole, and the thread touches about the line's bytes once in all
    // (the reads), where joining, splitting and decoding it there came to five times that.
    // The time bound is what copying the line once into fresh memory costs this thread,
    // measured here, as that differs a lot between machines.
    void aHugeLineIsParsedOffTheGuiThread()
    {
        auto store = makeStore();
        const Agent agent(tmp->filePath(u"agent"_s));
        const QByteArray output = QByteArray(60 << 20, 'x');
        const QString lines = tmp->filePath(u"lines"_s);
        QFile f(lines);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(message("before"));
        f.write(hugeToolLineStart + output + "\"}}\n");
        f.write(message("after"));
        f.close();
        agent.steps({u"cat "_s + lines, u"wait"_s, u"exit 0"_s});

        auto kinds = [&] {
            QStringList list;
            for (const ChatItem& i : store->transcript(w.id))
                list << rawValue(i.kind) + u':' + (i.kind == ChatItem::Kind::tool ? i.detail.value_or(QString()) : i.text);
            return list;
        };
        const QStringList expected{u"user:go"_s, u"assistant:before"_s, u"tool:cat big"_s, u"assistant:after"_s};
        const qint64 oneCopy = freshCopyMilliseconds(output);
        GapMeter gaps(1);
        store->send(u"go"_s, w.id);
        QVERIFY(QTest::qWaitFor([&] { return kinds() == expected; }, EventWait::defaultTimeoutMs));
        const qint64 longest = gaps.longest();
        const qint64 mostFresh = gaps.mostFresh();
        const qint64 fresh = gaps.fresh();
        const QString figures = u"longest turn %1 ms (%2 ms by the clock), one copy of the line %3 ms; fresh memory "
                                u"%4 MB in one turn, %5 MB in all"_s.arg(longest).arg(gaps.longestWall()).arg(oneCopy)
                                    .arg(mostFresh >> 20).arg(fresh >> 20);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(mostFresh < output.size() / 4, qPrintable(figures));
        QVERIFY2(fresh < output.size() * 2, qPrintable(figures));
        QVERIFY2(longest < oneCopy, qPrintable(figures));

        const ChatItem tool = store->transcript(w.id).at(2);
        QVERIFY(tool.output.has_value());
        QCOMPARE(tool.output->size(), output.size());
        QVERIFY(*tool.output == QLatin1StringView(output));
        agent.release(1);
        QVERIFY(QTest::qWaitFor([&] { return !store->isRunning(w.id); }, EventWait::defaultTimeoutMs));
        QCOMPARE(kinds(), expected);
    }
};

QM_TEST(TurnsTest)
#include "turns.moc"
