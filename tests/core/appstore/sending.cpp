/*
 * Sends chat messages through AppStore to a scripted agent program, in a real git repository under
 * a temporary folder. A test first gets its store from makeStore, which saves the state the store
 * loads, then scripts the agent, sends, and lets the event loop run until the chat is idle.
 * Results come from two sides: the store's transcript, queue and running set, and the arguments,
 * folder and environment recorded for each agent call, counted from 1. The main chat goes by the
 * workspace's id, an extra chat by its own.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "TurnFixture.h"

#include "core/appstore/Turns.h"
#include "core/agents/AgentCommand.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace StoreFixture;
using namespace TurnFixture;

class SendingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    // The repository and workspace as makeStore saved them. The store works on its own loaded
    // data, so take ids and paths from here, but ask the store for values that a turn changes,
    // such as the session id.
    Repo r;
    Workspace w;
    // Built once with the test object, so its id stays the same from test to test while the
    // workspace is made anew. Its agent is set to codex, so the command line tells which chat's
    // agent ran.
    ChatTab extra{.title = u"Chat 2"_s, .agent = AgentKind::codex};

    // A store over one workspace whose folder is a git repository, with an extra chat.
    std::unique_ptr<AppStore> makeStore(std::function<void(Workspace&)> change = {})
    {
        // Repository and workspace share one folder here, so the checkpoint commits of a turn can
        // be looked up in the workspace's path.
        r = repo(u"proj"_s);
        r.path = tmp->filePath(u"ws"_s);
        w = workspace(r, u"lima"_s, 1);
        w.path = tmp->filePath(u"ws"_s);
        w.extraChats = QList<ChatTab>{extra};
        if (change)
            change(w);
        // Runs after the change, so an edited path is the one that becomes a repository. The state
        // is written next and the store built last, because a store reads the saved state when it
        // is constructed.
        makeRepo(w.path);
        writeState({r}, {w});
        return std::make_unique<AppStore>();
    }

    static bool idle(AppStore& store, const QUuid& id)
    {
        // Spins the event loop, without which no turn would advance. For a workspace's id this
        // waits for its extra chats too, since isRunning counts them. It can follow a send
        // directly: an accepted message marks the chat as running before send returns.
        return QTest::qWaitFor([&] { return !store.isRunning(id); }, EventWait::defaultTimeoutMs);
    }

    // The prompt a call got: the last argument.
    static QString claudePrompt(const QStringList& args) { return args.value(args.size() - 1); }

private slots:
    void init()
    {
        reset();
        presetLoginEnvironment();
        // Replacing the pointer deletes the previous test's folder with its repository and agent.
        tmp = std::make_unique<QTemporaryDir>();
        // A leftover value would decide the permission mode of later turns that are not planned.
        UserDefaults::standard().remove(AgentSettings::accessKey);
    }

    void blankTextAndUnknownChatsAreDropped()
    {
        auto store = makeStore();
        const Agent agent(tmp->filePath(u"agent"_s));
        agent.steps({u"exit 0"_s});
        QSignalSpy changes(store.get(), &AppStore::transcriptChanged);
        // U+2028 is a line separator outside ASCII, so trimming only ASCII blanks would let this
        // text through.
        store->send(u" \n\t \u2028"_s, w.id);
        store->send(u"hello"_s, QUuid::createUuid());
        QVERIFY(store->transcript(w.id).isEmpty());
        QVERIFY(store->running().isEmpty());
        QCOMPARE(changes.size(), 0);

        // A workspace whose repository left the list.
        writeState({}, {w});
        // Needs a second store, as the first one loaded its list while the repository was still in
        // it.
        AppStore orphan;
        orphan.send(u"hello"_s, w.id);
        QVERIFY(orphan.transcript(w.id).isEmpty());
        QCOMPARE(agent.calls(), 0);
    }

    void messagesQueueFromTheMomentOneIsAcceptedAndGoOutOneTurnEach()
    {
        // With codex a plan shows in two places, a sandbox argument and the start of the prompt,
        // and both are checked below.
        auto store = makeStore([](Workspace& ws) { ws.agent = AgentKind::codex; });
        const Agent agent(tmp->filePath(u"agent"_s));
        agent.steps({u"exit 0"_s});

        // The first is accepted and makes its checkpoint; the agent has not started yet.
        store->send(u"  first\n"_s, w.id);
        QVERIFY(store->isRunning(w.id));
        store->send(u"\n second "_s, w.id, true);
        store->send(u"third"_s, w.id);
        store->send(u"fourth"_s, w.id, true);
        // The event loop has not been given a turn since the first send, so these checks see the
        // moment of acceptance: one message in the transcript, three of the four in the queue.
        QCOMPARE(agent.calls(), 0);
        QCOMPARE(store->transcript(w.id).size(), 1);
        const QList<QueuedMessage> queued = store->queued(w.id);
        QCOMPARE(queued.size(), 3);
        // Text is trimmed before it is queued, and the plan flag is stored with it.
        QCOMPARE(queued[0].text, u"second"_s);
        QVERIFY(queued[0].plan);

        // Both halves are needed: the fourth call is already counted while its turn is still going
        // on.
        QTRY_VERIFY_WITH_TIMEOUT(agent.calls() == 4 && !store->isRunning(w.id), EventWait::defaultTimeoutMs);
        const QList<ChatItem> items = store->transcript(w.id);
        QCOMPARE(texts(items), (QStringList{u"first"_s, u"second"_s, u"third"_s, u"fourth"_s}));
        for (const ChatItem& i : items) {
            QCOMPARE(i.kind, ChatItem::Kind::user);
            QVERIFY(i.checkpoint.has_value());
            // Asks git for the object's type, which shows that the checkpoint names a real commit
            // in this repository.
            QCOMPARE(git(w.path, {u"cat-file"_s, u"-t"_s, *i.checkpoint}), u"commit"_s);
        }
        QVERIFY(!store->queued().contains(w.id) || store->queued(w.id).isEmpty());
        // Each kept its own plan flag: read-only sandbox and preface for the planned ones.
        for (int call : {1, 2, 3, 4}) {
            const QStringList args = agent.args(call);
            // Calls count from 1 and items from 0: call 2 carries item 1, "second", which was sent
            // as a plan.
            const bool plan = call == 2 || call == 4;
            QCOMPARE(args.contains(u"sandbox_mode=\"read-only\""_s), plan);
            QCOMPARE(args.last().startsWith(AgentCommand::planPreface), plan);
            QVERIFY(args.last().endsWith(texts(items)[call - 1]));
        }
    }

    void chatsOfOneWorkspaceRunSideBySide()
    {
        auto store = makeStore();
        const Agent agent(tmp->filePath(u"agent"_s));
        // Each call holds until it is released, so the two turns overlap for certain and not by
        // luck of timing.
        agent.steps({u"wait"_s});
        store->send(u"main"_s, w.id);
        QVERIFY(agent.waiting(1));
        QVERIFY(!store->isRunning(extra.id));
        store->send(u"extra"_s, extra.id);
        QVERIFY(agent.waiting(2));
        QCOMPARE(store->queued(extra.id).size(), 0);
        QCOMPARE(agent.args(2).first(), u"exec"_s); // the extra chat's own agent

        agent.release(1);
        // The running set lists single chats, whereas isRunning on the workspace's id stays true
        // while its extra chat runs.
        QTRY_VERIFY_WITH_TIMEOUT(!store->running().contains(w.id), EventWait::defaultTimeoutMs);
        QVERIFY(store->isRunning(w.id));
        QVERIFY(store->isRunning(extra.id));
        agent.release(2);
        QVERIFY(idle(*store, w.id));
    }

    void theCommandLineEnvironmentAndFolderOfATurn()
    {
        auto store = makeStore([](Workspace& ws) { ws.port = 55010; });
        const Agent agent(tmp->filePath(u"agent"_s));
        agent.steps({u"print {\"type\":\"system\",\"subtype\":\"init\",\"session_id\":\"S-7\"}"_s});
        UserDefaults::standard().setValue(AgentSettings::accessKey, u"edits"_s);

        store->send(u"-v please"_s, w.id, true);
        QVERIFY(idle(*store, w.id));
        QStringList args = agent.args(1);
        // A prompt that begins with "-" gets a blank, so that it is never an option.
        QCOMPARE(claudePrompt(args), u" -v please"_s);
        // If the option were missing, indexOf would give -1 and the value read would be argument
        // 0, which is not "plan": the comparison fails without an index out of range. The plan
        // flag also wins over the "edits" setting.
        QCOMPARE(args.value(args.indexOf(u"--permission-mode"_s) + 1), u"plan"_s);
        QVERIFY(!args.contains(u"--resume"_s));
        QCOMPARE(agent.cwd(1), w.path);
        QCOMPARE(agent.stdinOf(1), u"/dev/null"_s);
        QVERIFY(agent.ownGroup(1));
        const QMap<QString, QString> env = agent.env(1);
        QCOMPARE(env.value(u"TERM"_s), u"dumb"_s);
        QCOMPARE(env.value(u"QUILLMERE_WORKSPACE_PATH"_s), w.path);
        QCOMPARE(env.value(u"QUILLMERE_PORT"_s), u"55010"_s);
        QVERIFY(!env.contains(u"ANTHROPIC_API_KEY"_s));
        QCOMPARE(store->workspace(w.id)->sessionID, u"S-7"_s);

        // The next turn resumes the stored session, in the access mode of the settings.
        store->send(u"more"_s, w.id);
        QVERIFY(idle(*store, w.id));
        args = agent.args(2);
        QCOMPARE(args.value(args.indexOf(u"--resume"_s) + 1), u"S-7"_s);
        // The same setting as in the first turn, but now without a plan, so "edits" comes out as
        // acceptEdits.
        QCOMPARE(args.value(args.indexOf(u"--permission-mode"_s) + 1), u"acceptEdits"_s);
        QCOMPARE(claudePrompt(args), u"more"_s);
    }

    void theRevertNoteGoesOutOnceAndOnlyWhenTheAgentStarts()
    {
        const QString note = u"Note: reverted."_s;
        auto store = makeStore([&](Workspace& ws) {
            ws.sessionID = u"S-1"_s;
            ws.revertNote = note;
        });
        const Agent agent(tmp->filePath(u"agent"_s));
        agent.steps({u"exit 0"_s});

        // No program: the error item, and the note waits.
        UserDefaults::standard().setValue(AgentSettings::claudePathKey, tmp->filePath(u"missing"_s));
        // The lookup by name must fail as well, or a claude program installed on the machine would
        // be found in place of the missing one.
        LoginEnvironment::reset(Environment{{u"PATH"_s, tmp->filePath(u"empty"_s)}});
        store->send(u"-x"_s, w.id);
        QVERIFY(idle(*store, w.id));
        QCOMPARE(store->transcript(w.id).last().text,
                 u"Claude Code isn't installed. Install it from Settings → Agents."_s);
        QCOMPARE(store->workspace(w.id)->revertNote, note);

        // A program that cannot be started: the error item, and the note still waits.
        presetLoginEnvironment();
        const QString broken = tmp->filePath(u"broken"_s);
        writeText(broken, u"#!/nonexistent/interpreter\n"_s);
        // The file exists and is executable, so it passes the lookup, and the start itself fails
        // because the interpreter named in its first line does not exist. The permissions come
        // after the writing, since they take away the right to write.
        QFile::setPermissions(broken, QFile::ReadOwner | QFile::ExeOwner);
        UserDefaults::standard().setValue(AgentSettings::claudePathKey, broken);
        store->send(u"-x"_s, w.id);
        QVERIFY(idle(*store, w.id));
        QVERIFY(store->transcript(w.id).last().text.startsWith(u"Couldn't start Claude Code: "_s));
        QCOMPARE(store->transcript(w.id).last().kind, ChatItem::Kind::error);
        QCOMPARE(store->workspace(w.id)->revertNote, note);

        // Started: the note, an empty line, the message (no blank: the prompt begins with
        // the note), and then the note is gone, also from the saved state.
        UserDefaults::standard().setValue(AgentSettings::claudePathKey, agent.program());
        store->send(u"-x"_s, w.id);
        QVERIFY(idle(*store, w.id));
        // This is call 1: neither failed attempt reached the scripted agent.
        QCOMPARE(claudePrompt(agent.args(1)), note + u"\n\n-x"_s);
        QCOMPARE(store->workspace(w.id)->revertNote, std::nullopt);
        QVERIFY(!readAll(statePath()).contains("Note: reverted."));
        store->send(u"y"_s, w.id);
        QVERIFY(idle(*store, w.id));
        QCOMPARE(claudePrompt(agent.args(2)), u"y"_s);
    }

    void aStopWhileTheCheckpointIsMadeStartsNoAgent()
    {
        auto store = makeStore();
        const Agent agent(tmp->filePath(u"agent"_s));
        agent.steps({u"exit 0"_s});
        store->send(u"go"_s, w.id);
        store->send(u"later"_s, w.id);
        // Follows the sends with no event loop in between, so the stop lands before the agent can
        // start.
        store->stop(w.id);
        QVERIFY(idle(*store, w.id));
        // Gives an agent that was started by mistake time to show up in the count.
        QTest::qWait(200);
        QCOMPARE(agent.calls(), 0);
        // The accepted message stays in the transcript, while the queued "later" is dropped and
        // never gets there.
        QCOMPARE(texts(store->transcript(w.id)), (QStringList{u"go"_s, u"Stopped."_s}));
        QVERIFY(store->queued(w.id).isEmpty());
        QVERIFY(store->turns().stopRequested().isEmpty());

        // The mark does not outlive that turn: the next one runs.
        store->send(u"again"_s, w.id);
        QVERIFY(idle(*store, w.id));
        QCOMPARE(agent.calls(), 1);

        // A closed chat's pending turn ends without a trace.
        store->send(u"gone"_s, extra.id);
        store->closeChat(extra.id);
        QVERIFY(idle(*store, extra.id));
        QTest::qWait(200);
        QCOMPARE(agent.calls(), 1);
        QVERIFY(!QFile::exists(store->transcriptPath(extra.id)));
    }

    void appendKeepsAStoredTranscript()
    {
        ChatItem stored;
        stored.text = u"from disk"_s;
        auto store = makeStore();
        // Written before the next store exists, so that append meets a chat whose transcript is on
        // disk but not yet in memory. Without loading it first, the next save would replace "from
        // disk" with the added item alone.
        writeFile(store->transcriptPath(w.id), JsonCoding::encode(JsonCoding::writeList(QList<ChatItem>{stored})));
        AppStore fresh;
        ChatItem added;
        added.kind = ChatItem::Kind::notice;
        const QUuid id = fresh.append(w.id, added);
        QCOMPARE(id, added.id);
        QCOMPARE(fresh.transcript(w.id), (QList<ChatItem>{stored, added}));

        // update reaches only what is in memory.
        fresh.update(w.id, id, [](ChatItem& i) { i.output = u"out"_s; });
        QCOMPARE(fresh.transcript(w.id).last().output, u"out"_s);
        // The extra chat was never loaded, and an update must not create an entry for it.
        fresh.update(extra.id, stored.id, [](ChatItem& i) { i.text = u"x"_s; });
        QVERIFY(!fresh.transcripts().contains(extra.id));
        fresh.flushTranscripts();
        AppStore reread;
        QCOMPARE(reread.transcript(w.id).last().output, u"out"_s);
    }
};

QM_TEST(SendingTest)
#include "sending.moc"
