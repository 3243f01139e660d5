/*
 * Checks how AppStore keeps the chats of a workspace: the main chat, which shares the workspace's
 * id and stores its settings on the workspace record, and the extra tabs saved in a list beside
 * it. Before each test a state file is written with one codex workspace that already has a
 * session, and the store built in the test loads it. Tests then edit through the store and compare
 * its memory, its signals and the JSON it wrote. Different starting data must be written before
 * the store is constructed.
 */
#include "TestRegistry.h"

#include "StoreFixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace StoreFixture;

class ChatsTest : public QObject {
    Q_OBJECT

    Repo r;
    // The record as written to the state file. Edits made through the store don't reach it, so
    // current values come from store.workspace(w.id).
    Workspace w;

    QStringList titles(AppStore& store)
    {
        QStringList t;
        for (const ChatTab& tab : store.chats(w.id))
            t.append(tab.title);
        return t;
    }

    // Parses the state file anew on each call, so it shows what has been written so far. Taking
    // element 0 is enough because the tests save a single workspace.
    QJsonObject savedWorkspace()
    {
        return JsonCoding::parse(readAll(statePath()))->object()[u"workspaces"_s].toArray().at(0).toObject();
    }

private slots:
    void init()
    {
        reset();
        r = repo(u"r"_s);
        w = workspace(r, u"w"_s, 1);
        // The fields from here to revertNote are those the main chat takes over from the
        // workspace, so each gets a value whose loss would show.
        w.agent = AgentKind::codex;
        w.sessionID = u"s-1"_s;
        w.model = u"gpt-5"_s;
        w.revertNote = u"note"_s;
        writeState({r}, {w});
    }

    void mainChatIsBuiltFromTheWorkspace()
    {
        AppStore store;
        const QList<ChatTab> tabs = store.chats(w.id);
        QCOMPARE(tabs.size(), 1);
        QCOMPARE(tabs[0], (ChatTab{.id = w.id, .title = u"Chat"_s, .agent = AgentKind::codex,
                                   .sessionID = u"s-1"_s, .model = u"gpt-5"_s, .revertNote = u"note"_s}));
        // An unknown workspace has no chats at all, not even a main one.
        QVERIFY(store.chats(QUuid::createUuid()).isEmpty());
        QCOMPARE(store.chat(w.id)->chat, tabs[0]);
        QCOMPARE(store.chat(w.id)->workspace, w);
    }

    void tabTitlesCountTheOpenTabs()
    {
        AppStore store;
        const QUuid c2 = *store.addChat(w.id, AgentKind::claude);
        const QUuid c3 = *store.addChat(w.id, AgentKind::codex);
        QCOMPARE(titles(store), (QStringList{u"Chat"_s, u"Chat 2"_s, u"Chat 3"_s}));
        store.closeChat(c2);
        // The number is the count of open tabs plus one, not the next unused number. With Chat and
        // Chat 3 left, the new tab is the third and becomes a second "Chat 3", so ids, not titles,
        // tell tabs apart.
        const QUuid again = *store.addChat(w.id, AgentKind::claude);
        QCOMPARE(titles(store), (QStringList{u"Chat"_s, u"Chat 3"_s, u"Chat 3"_s}));
        QVERIFY(again != c3);
        QCOMPARE(store.chat(c3)->chat.agent, AgentKind::codex);
        // A new tab starts without a session, even though the main chat has one.
        QVERIFY(!store.chat(c3)->chat.sessionID);
        QVERIFY(!store.addChat(QUuid::createUuid(), AgentKind::claude));

        // Saved with the workspace, in tab order.
        const QJsonArray saved = savedWorkspace()[u"extraChats"_s].toArray();
        // Three tabs are open but two are saved here: the main chat is rebuilt from the workspace
        // and isn't in the list.
        QCOMPARE(saved.size(), 2);
        QCOMPARE(saved[0].toObject()[u"id"_s].toString(), JsonCoding::uuidText(c3));
    }

    void chatFindsChatsOfArchivedWorkspaces()
    {
        w.archived = true;
        ChatTab extra{.title = u"Chat 2"_s};
        w.extraChats = QList<ChatTab>{extra};
        // Replaces the file from init(), and has to come before the store is constructed.
        writeState({r}, {w});
        AppStore store;
        QCOMPARE(store.chat(extra.id)->chat, extra);
        QCOMPARE(store.chat(extra.id)->workspace.id, w.id);
        QCOMPARE(store.chat(w.id)->chat.title, u"Chat"_s);
        QVERIFY(!store.chat(QUuid::createUuid()));
    }

    void modelOfMainChatLivesOnTheWorkspace()
    {
        AppStore store;
        const QUuid extra = *store.addChat(w.id, AgentKind::claude);
        store.setModel(w.id, u"o3"_s);
        QCOMPARE(savedWorkspace()[u"model"_s].toString(), u"o3"_s);
        // Setting the main chat's model must not spill over to the other tabs.
        QVERIFY(!store.chat(extra)->chat.model);

        store.setModel(extra, u"sonnet"_s);
        QCOMPARE(savedWorkspace()[u"model"_s].toString(), u"o3"_s);
        QCOMPARE(savedWorkspace()[u"extraChats"_s].toArray()[0].toObject()[u"model"_s].toString(), u"sonnet"_s);

        store.setModel(w.id, std::nullopt);
        // Clearing the model removes its key from the file instead of writing a null.
        QVERIFY(!savedWorkspace().contains(u"model"_s));
    }

    void agentChangesOnlyWithoutASession()
    {
        AppStore store;
        QSignalSpy spy(&store, &AppStore::workspacesChanged);
        // The main chat has a session: nothing changes, nothing is written.
        QFile::remove(statePath());
        // The state file was just deleted, so if this refused change saved anything the file would
        // exist again.
        store.setAgent(w.id, AgentKind::claude);
        QCOMPARE(store.workspace(w.id)->agent, AgentKind::codex);
        QCOMPARE(spy.count(), 0);
        QVERIFY(!QFile::exists(statePath()));

        // This tab has no session yet, so its agent may still be switched.
        const QUuid extra = *store.addChat(w.id, AgentKind::claude);
        store.setAgent(extra, AgentKind::codex);
        QCOMPARE(store.chat(extra)->chat.agent, AgentKind::codex);
        QCOMPARE(savedWorkspace()[u"extraChats"_s].toArray()[0].toObject()[u"agent"_s].toString(), u"codex"_s);
    }

    void closeChatRemovesTheTabAndItsState()
    {
        AppStore store;
        const QUuid extra = *store.addChat(w.id, AgentKind::claude);
        store.transcriptAppend(extra, ChatItem{.text = u"hi"_s});
        store.persistTranscript(extra);
        store.setQueued(extra, QList<QueuedMessage>{QueuedMessage{.text = u"later"_s}});
        // Created after the append above, so the single signal counted below comes from closing
        // the tab.
        QSignalSpy transcriptSpy(&store, &AppStore::transcriptChanged);

        // The main chat can't be closed: the call is ignored and both tabs remain.
        store.closeChat(w.id);
        QCOMPARE(store.chats(w.id).size(), 2);

        store.closeChat(extra);
        QCOMPARE(store.chats(w.id).size(), 1);
        QVERIFY(!store.transcripts().contains(extra));
        QVERIFY(!store.queued().contains(extra));
        QVERIFY(!QFile::exists(store.transcriptPath(extra)));
        QCOMPARE(savedWorkspace()[u"extraChats"_s].toArray().size(), 0);
        QCOMPARE(transcriptSpy.count(), 1);
        QCOMPARE(transcriptSpy.at(0).at(0).toUuid(), extra);
        QCOMPARE(transcriptSpy.at(0).at(1).value<AppStore::TranscriptChange>(), AppStore::TranscriptChange::reset);
    }

    void clearStartsTheConversationAfresh()
    {
        AppStore store;
        store.transcriptAppend(w.id, ChatItem{.text = u"hi"_s});
        store.persistTranscript(w.id);
        store.setQueued(w.id, QList<QueuedMessage>{QueuedMessage{.text = u"later"_s}});

        store.clearTranscript(w.id);
        QVERIFY(store.transcript(w.id).isEmpty());
        // The cleared transcript may still be waiting to be written, so it is flushed before the
        // file is read.
        store.flushTranscripts();
        // Clearing leaves a file with an empty list, whereas closing a tab deletes the file.
        QCOMPARE(readAll(store.transcriptPath(w.id)), QByteArray("[]"));
        QVERIFY(!store.queued().contains(w.id));
        QVERIFY(!store.workspace(w.id)->sessionID);
        QVERIFY(!store.workspace(w.id)->revertNote);
        QVERIFY(!savedWorkspace().contains(u"sessionID"_s));
        // The agent may change again now that there is no session.
        store.setAgent(w.id, AgentKind::claude);
        QCOMPARE(store.workspace(w.id)->agent, AgentKind::claude);
    }

    void removeQueuedKeepsAnEmptyList()
    {
        AppStore store;
        const QueuedMessage a{.text = u"a"_s};
        const QueuedMessage b{.text = u"b"_s};
        store.setQueued(w.id, QList<QueuedMessage>{a, b});
        QSignalSpy spy(&store, &AppStore::queuedChanged);
        store.removeQueued(w.id, a.id);
        QCOMPARE(store.queued(w.id), QList<QueuedMessage>{b});
        store.removeQueued(w.id, b.id);
        // Removing the last message keeps the chat's entry with an empty list. Clearing or closing
        // the chat drops the entry altogether.
        QVERIFY(store.queued().contains(w.id));
        QVERIFY(store.queued(w.id).isEmpty());
        store.removeQueued(w.id, b.id);
        store.removeQueued(QUuid::createUuid(), a.id);
        // The two real removals were signalled; the repeated one and the one for an unknown chat
        // were not.
        QCOMPARE(spy.count(), 2);
        QVERIFY(!store.queued().contains(QUuid()));
    }

    void transcriptSignalsSayWhatChanged()
    {
        AppStore store;
        QSignalSpy spy(&store, &AppStore::transcriptChanged);
        ChatItem tool{.kind = ChatItem::Kind::tool, .text = u"Bash"_s};
        QCOMPARE(store.transcriptAppend(w.id, ChatItem{.text = u"hi"_s}), 0);
        QCOMPARE(store.transcriptAppend(w.id, tool), 1);
        tool.output = u"done"_s;
        QVERIFY(store.transcriptReplace(w.id, 1, tool));
        // Replacing an item with an equal one still returns true but emits nothing, so the list
        // below has one update for two calls.
        QVERIFY(store.transcriptReplace(w.id, 1, tool));
        // The items are at 0 and 1, so index 2 is out of range: it returns false, adds nothing and
        // sends no signal.
        QVERIFY(!store.transcriptReplace(w.id, 2, tool));
        store.clearTranscript(w.id);

        using C = AppStore::TranscriptChange;
        // Each pair is the kind of change and the item's index; a reset concerns the whole
        // transcript and carries -1.
        const QList<std::pair<C, int>> expected{{C::appended, 0}, {C::appended, 1}, {C::updated, 1}, {C::reset, -1}};
        QCOMPARE(spy.count(), expected.size());
        for (int i = 0; i < spy.count(); ++i) {
            QCOMPARE(spy.at(i).at(0).toUuid(), w.id);
            QCOMPARE(spy.at(i).at(1).value<C>(), expected[i].first);
            QCOMPARE(spy.at(i).at(2).toInt(), expected[i].second);
        }
    }
};

QM_TEST(ChatsTest)
#include "chats.moc"
