#include "TestRegistry.h"

#include "EventWait.h"
#include "TurnFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace StoreFixture;
using namespace TurnFixture;

namespace {

// Builds one claude output line that announces a tool call. The input is inserted unquoted and
// must be valid JSON itself. All three values go into a single arg() call, so a %1 inside one of
// them isn't replaced again.
QString toolUse(const QString& id, const QString& name, const QString& input)
{
    return uR"({"type":"assistant","message":{"role":"assistant","content":[{"type":"tool_use","id":"%1","name":"%2","input":%3}]}})"_s
        .arg(id, name, input);
}

// Builds the line that answers a tool call, matched by its id. The output lands inside a JSON
// string without escaping, so it must not contain double quotes, backslashes or line breaks.
QString toolResult(const QString& id, const QString& output, bool failed)
{
    return uR"({"type":"user","message":{"role":"user","content":[{"type":"tool_result","tool_use_id":"%1","content":"%2","is_error":%3}]}})"_s
        .arg(id, output, failed ? u"true"_s : u"false"_s);
}

} // namespace

class EventsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    Repo r;
    Workspace w;

    // Needs the temporary directory from init(). The workspace folder and the state file are
    // created first, because the store loads the state when it is constructed.
    std::unique_ptr<AppStore> makeStore(AgentKind agent)
    {
        r = repo(u"proj"_s);
        w = workspace(r, u"w"_s, 1);
        w.agent = agent;
        w.path = tmp->filePath(u"ws"_s);
        QDir().mkpath(w.path);
        writeState({r}, {w});
        return std::make_unique<AppStore>();
    }

    // The transcript as its file holds it.
    QList<ChatItem> onDisk(AppStore& store, const QUuid& chatId)
    {
        // A missing or unparsable file gives an empty list instead of a failure, so callers can
        // poll until the file has been written.
        const auto doc = QJsonDocument::fromJson(readAll(store.transcriptPath(chatId)));
        return JsonCoding::readList<ChatItem>(QJsonValue(doc.array())).value_or(QList<ChatItem>{});
    }

private slots:
    void init()
    {
        reset();
        presetLoginEnvironment();
        // Assigning a new directory destroys the previous test's one, which removes its files.
        tmp = std::make_unique<QTemporaryDir>();
    }

    void toolEventsUpdateTheirItemAndBumpTheCounter()
    {
        auto store = makeStore(AgentKind::claude);
        const Agent agent(tmp->filePath(u"agent"_s));
        const QString file = w.path + u"/a.txt"_s;
        // The Edit call is announced before the Read call is answered, so results can't be matched
        // by order, only by id. The answer for "zz" belongs to no call.
        agent.steps({
            u"print "_s + uR"({"type":"system","subtype":"init","session_id":"S-1","cwd":"/x"})"_s,
            u"print "_s + toolUse(u"t1"_s, u"Read"_s, uR"({"file_path":"%1"})"_s.arg(file)),
            u"wait"_s,
            u"print "_s + toolUse(u"t2"_s, u"Edit"_s,
                                  uR"({"file_path":"%1","old_string":"a","new_string":"b"})"_s.arg(file)),
            u"print "_s + toolResult(u"t1"_s, u"one"_s, false),
            u"print "_s + toolResult(u"zz"_s, u"nobody's"_s, true),
            u"print "_s + toolResult(u"t2"_s, u"bad edit"_s, true),
            u"print "_s + uR"({"type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":"Done."}]}})"_s,
            u"print "_s + uR"({"type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":"Really."}]}})"_s,
            u"print "_s + uR"({"type":"result","subtype":"success","is_error":false,"result":"All good.","duration_ms":2000,"num_turns":3,"session_id":"S-1"})"_s,
        });

        QSignalSpy bumps(store.get(), &AppStore::changesVersionChanged);
        store->send(u"look"_s, w.id);
        // The agent has reached its wait step, so it has printed the session line and the Read
        // call but nothing of the Edit.
        QVERIFY(agent.waiting(1));
        // Written event by event: the file already holds the announced tool.
        QTRY_COMPARE_WITH_TIMEOUT(onDisk(*store, w.id).size(), 2, EventWait::defaultTimeoutMs);
        QCOMPARE(onDisk(*store, w.id), store->transcript(w.id));
        QCOMPARE(bumps.size(), 0); // a read changes nothing
        QCOMPARE(store->workspace(w.id)->sessionID, u"S-1"_s);

        agent.release(1);
        QTRY_VERIFY_WITH_TIMEOUT(!store->isRunning(w.id), EventWait::defaultTimeoutMs);
        const QList<ChatItem> items = store->transcript(w.id);
        // Six items: the answer to the unknown call adds none, and the two assistant texts stay
        // separate instead of being joined.
        QCOMPARE(kinds(items), (QStringList{u"user"_s, u"tool"_s, u"tool"_s, u"assistant"_s, u"assistant"_s,
                                            u"summary"_s}));
        QCOMPARE(items[1].text, u"Read"_s);
        QCOMPARE(items[1].toolID, u"t1"_s);
        QCOMPARE(items[1].output, u"one"_s);
        QVERIFY(!items[1].failed);
        QCOMPARE(items[2].text, u"Edit"_s);
        QCOMPARE(items[2].output, u"bad edit"_s);
        QVERIFY(items[2].failed);
        QVERIFY(items[2].payload.has_value());
        // The summary is made from the duration and the turn count: 2000 ms and 3 turns give "2s ·
        // 3 turns". The result's own text, "All good.", doesn't appear.
        QCOMPARE(texts(items).mid(3), (QStringList{u"Done."_s, u"Really."_s, u"2s \u00B7 3 turns"_s}));
        // Edit announced, three outputs (one of an unknown call), and the exit.
        QCOMPARE(bumps.size(), 5);
        // The counter starts at zero in a new store and goes up by one per signal, so both numbers
        // agree.
        QCOMPARE(store->changesVersion(w.id), 5);
        QCOMPARE(onDisk(*store, w.id), items);
    }

    void aCodexCommandReportedTwiceIsOneItem()
    {
        auto store = makeStore(AgentKind::codex);
        const Agent agent(tmp->filePath(u"agent"_s));
        // The started and the completed report carry the same id, item_1, so the second has to
        // update the first one's item.
        agent.steps({
            u"print "_s + uR"({"type":"thread.started","thread_id":"th-9"})"_s,
            u"print "_s + uR"({"type":"item.started","item":{"id":"item_1","type":"command_execution","command":"bash -lc 'npm test'","aggregated_output":"","exit_code":null,"status":"in_progress"}})"_s,
            u"print "_s + uR"({"type":"item.completed","item":{"id":"item_1","type":"command_execution","command":"bash -lc 'npm test'","aggregated_output":"1 failed\n","exit_code":1,"status":"failed"}})"_s,
            u"print "_s + uR"({"type":"turn.completed","usage":{"input_tokens":0,"output_tokens":0}})"_s,
        });
        store->send(u"test"_s, w.id);
        QTRY_VERIFY_WITH_TIMEOUT(!store->isRunning(w.id), EventWait::defaultTimeoutMs);
        const QList<ChatItem> items = store->transcript(w.id);
        // The completed turn adds no summary item here, leaving the message and the command.
        QCOMPARE(kinds(items), (QStringList{u"user"_s, u"tool"_s}));
        QCOMPARE(items[1].toolID, u"item_1"_s);
        QVERIFY(items[1].output.has_value());
        // The first report had no exit code; the failure comes from the second one, with exit code
        // 1 and status "failed".
        QVERIFY(items[1].failed);
        // For codex, the thread id takes the place of the session id.
        QCOMPARE(store->workspace(w.id)->sessionID, u"th-9"_s);
        QCOMPARE(onDisk(*store, w.id), items);
    }

    void aRecordedFailedTurnBecomesItsItems()
    {
        // Codex's own output of a turn that the model provider refused, replayed slowly.
        auto store = makeStore(AgentKind::codex);
        const Agent agent(tmp->filePath(u"agent"_s));
        const QString base = fixture(u"agents/codex/exec-turn-failed"_s);
        // Replays the recorded output, then exits with the recorded status. The status is trimmed
        // because a line break from its file would end up inside the step.
        agent.steps({u"replay "_s + base + u".stdout 0.01"_s,
                     u"exit "_s + readText(base + u".status"_s).trimmed()});
        store->send(u"hello"_s, w.id);
        QTRY_VERIFY_WITH_TIMEOUT(!store->isRunning(w.id), EventWait::defaultTimeoutMs);
        const QList<ChatItem> items = store->transcript(w.id);
        // More than the user's own message, so the replayed output did produce items.
        QVERIFY(items.size() > 1);
        QCOMPARE(items.last().kind, ChatItem::Kind::error);
        // The agent reported the failure itself: no exit item with its status.
        for (const ChatItem& i : items)
            QVERIFY(!i.text.contains(u"exited with code"_s));
        // The session id is kept although the turn failed.
        QVERIFY(store->workspace(w.id)->sessionID.has_value());
    }
};

QM_TEST(EventsTest)
#include "events.moc"
