#include "TestRegistry.h"

#include "EventWait.h"
#include "StoreFixture.h"

#include "core/appstore/Turns.h"
#include "core/shell/ChildGroups.h"
#include "core/shell/StreamingProcess.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace StoreFixture;

namespace {

// What one child delivered: whether it saw the interrupt, and its exit status.
struct Outcome {
    bool ready = false;
    bool interrupted = false;
    std::optional<ProcessEnd> status;
};

// A child that says when it is ready, and on an interrupt says so and exits with 7, so a
// test can tell an interrupt from the later terminate. Given a gate, the interrupted child
// exits only once that file exists: until then nothing that waits for its end can return.
// A terminate after the interrupt ends it with 7 as well, since the quit sends one three
// seconds later, whoever asked.
std::shared_ptr<StreamingProcess> child(std::shared_ptr<Outcome>& outcome, const QString& gate = QString())
{
    auto process = std::make_shared<StreamingProcess>(
        u"/bin/sh"_s,
        QStringList{u"-c"_s,
                    u"interrupted() { echo interrupted; [ -n \"$0\" ] || exit 7; trap 'exit 7' TERM; "
                    u"while [ ! -e \"$0\" ]; do sleep 0.05; done; exit 7; }; "
                    u"trap interrupted INT; echo ready; while :; do sleep 0.05; done"_s,
                    gate},
        u"/"_s, Environment{{u"PATH"_s, u"/usr/bin:/bin"_s}});
    outcome = std::make_shared<Outcome>();
    auto o = outcome;
    const auto failure = QCoro::waitFor(process->start(
        [o](const QString& line) {
            if (line == u"ready")
                o->ready = true;
            if (line == u"interrupted")
                o->interrupted = true;
        },
        [o](const ProcessEnd& end, const QString&) { o->status = end; }));
    if (failure)
        qWarning("start failed: %s", qPrintable(*failure));
    if (!EventWait::until([o] { return o->ready; }))
        qWarning("the child never said it was ready");
    return process;
}

} // namespace

class StoppingTest : public QObject {
    Q_OBJECT

    Repo r;
    Workspace w;
    Workspace other;
    ChatTab e1{.title = u"Chat 2"_s};
    ChatTab e2{.title = u"Chat 3"_s};

    static QList<QueuedMessage> one(const QString& text) { return {QueuedMessage{.text = text}}; }

private slots:
    void init()
    {
        reset();
        r = repo(u"r"_s);
        w = workspace(r, u"w"_s, 1);
        w.extraChats = QList<ChatTab>{e1, e2};
        other = workspace(r, u"other"_s, 2);
        writeState({r}, {w, other});
    }

    void stopAWorkspaceStopsEveryChatOfIt()
    {
        AppStore store;
        std::shared_ptr<Outcome> main, extra, elsewhere;
        store.turns().setProcess(w.id, child(main));
        store.turns().setProcess(e1.id, child(extra));
        store.turns().setProcess(other.id, child(elsewhere));
        for (const QUuid& id : {w.id, e1.id, e2.id, other.id}) {
            store.setQueued(id, one(u"later"_s));
            store.setRunning(id, true);
        }

        store.stop(w.id);
        QTRY_VERIFY_WITH_TIMEOUT(main->status && extra->status, EventWait::defaultTimeoutMs);
        QVERIFY(main->interrupted);
        QVERIFY(extra->interrupted);
        QCOMPARE(*main->status, ProcessEnd::exited(7));
        for (const QUuid& id : {w.id, e1.id, e2.id})
            QVERIFY(!store.queued().contains(id));
        QCOMPARE(store.turns().stopRequested(), (QSet<QUuid>{w.id, e1.id, e2.id}));

        // Another workspace is left alone; the running set is the turn's to clear.
        QTest::qWait(100);
        QVERIFY(!elsewhere->status);
        QCOMPARE(store.queued(other.id).size(), 1);
        QVERIFY(store.running().contains(w.id));
        store.stop(other.id);
        QTRY_VERIFY_WITH_TIMEOUT(elsewhere->status, EventWait::defaultTimeoutMs);
    }

    void stopAnExtraChatLeavesTheMainChatRunning()
    {
        AppStore store;
        std::shared_ptr<Outcome> main, extra;
        store.turns().setProcess(w.id, child(main));
        store.turns().setProcess(e1.id, child(extra));
        store.setQueued(w.id, one(u"a"_s));
        store.setQueued(e1.id, one(u"b"_s));
        store.setRunning(e1.id, true);

        store.stop(e1.id);
        QTRY_VERIFY_WITH_TIMEOUT(extra->interrupted, EventWait::defaultTimeoutMs);
        QCOMPARE(store.queued(w.id).size(), 1);
        QVERIFY(!store.queued().contains(e1.id));
        QCOMPARE(store.turns().stopRequested(), QSet<QUuid>{e1.id});

        // A message queued after the stop stays queued.
        store.setQueued(e1.id, one(u"after"_s));
        QTest::qWait(100);
        QVERIFY(!main->status);
        QCOMPARE(store.queued(e1.id).size(), 1);

        // A chat without a process only loses its queue; an ended process is left alone.
        store.stop(e2.id);
        store.stop(e1.id);
        QVERIFY(!store.turns().stopRequested().contains(e2.id));
        store.stop(w.id);
        QTRY_VERIFY_WITH_TIMEOUT(main->status, EventWait::defaultTimeoutMs);
    }

    void stopAllInterruptsAgentsAndRunScriptsAndReturnsAtOnce()
    {
        // The interrupted children cannot end before the gate opens, after the drop, and
        // nothing of theirs is read while neither waits: the stop and the drop returned
        // without waiting for them, whatever the machine's speed.
        QTemporaryDir dir;
        const QString gate = dir.filePath(u"gate"_s);
        auto store = std::make_unique<AppStore>();
        std::shared_ptr<Outcome> agent, otherAgent, run, otherRun;
        QList<pid_t> children;
        const auto keep = [&children](std::shared_ptr<StreamingProcess> process) {
            children.append(pid_t(process->processId()));
            return process;
        };
        store->turns().setProcess(e2.id, keep(child(agent, gate)));
        store->turns().setProcess(other.id, keep(child(otherAgent, gate)));
        store->setRunProcess(w.id, keep(child(run, gate)));
        store->setRunProcess(other.id, keep(child(otherRun, gate)));
        store->setQueued(e2.id, one(u"kept"_s));
        store->select(w.id);

        store->stopAll();
        // Quitting right away: dropping the store neither blocks on nor kills the children.
        store.reset();
        for (const pid_t pid : children)
            QVERIFY2(ChildGroups::isAlive(pid), qPrintable(u"child %1 ended before its gate opened"_s.arg(pid)));
        // Their output comes in through the event loop, which has not run since, or through
        // a wait on them: a line already read means the stop or the drop waited.
        for (const auto& o : {agent, otherAgent, run, otherRun})
            QVERIFY2(!o->interrupted, "a child's output was read before the stop and the drop returned");
        QFile open(gate);
        QVERIFY(open.open(QIODevice::WriteOnly));
        open.close();

        QVERIFY(EventWait::until([&] { return agent->status && otherAgent->status && run->status && otherRun->status; }));
        for (const auto& o : {agent, otherAgent, run, otherRun}) {
            QVERIFY(o->interrupted);
            QCOMPARE(*o->status, ProcessEnd::exited(7));
        }
    }

    void closingOrClearingARunningChatStopsIt()
    {
        AppStore store;
        std::shared_ptr<Outcome> closed, cleared;
        store.turns().setProcess(e1.id, child(closed));
        store.turns().setProcess(w.id, child(cleared));
        store.setRunning(e1.id, true);
        store.transcriptAppend(e1.id, ChatItem{.text = u"go"_s});
        store.persistTranscript(e1.id);

        store.closeChat(e1.id);
        store.clearTranscript(w.id);
        QTRY_VERIFY_WITH_TIMEOUT(closed->status && cleared->status, EventWait::defaultTimeoutMs);
        QVERIFY(closed->interrupted && cleared->interrupted);
        QVERIFY(store.turns().stopRequested().contains(e1.id));

        // What the stopped turn writes after its tab is gone leaves no file behind.
        store.transcriptAppend(e1.id, ChatItem{.kind = ChatItem::Kind::notice, .text = u"Stopped."_s});
        store.persistTranscript(e1.id);
        QVERIFY(!QFile::exists(store.transcriptPath(e1.id)));
    }

    void stopAllLeavesQueuesAlone()
    {
        AppStore store;
        store.setQueued(e2.id, one(u"kept"_s));
        store.setRunning(e2.id, true);
        store.stopAll();
        QCOMPARE(store.queued(e2.id).size(), 1);
        QVERIFY(store.turns().stopRequested().isEmpty());
    }
};

QM_TEST(StoppingTest)
#include "stopping.moc"
