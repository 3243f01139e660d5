/*
 * Runs chat turns with a scripted agent in a real git repository and checks that a revert puts
 * files, commits and transcript back to before a chosen message. A sent message carries a
 * checkpoint of the files; the revert restores it, cuts the chat there and, if the agent has a
 * session, leaves a note that goes out with the next prompt. Turns run asynchronously, so the
 * tests wait for them to end before they check the effects.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "TurnFixture.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace StoreFixture;
using namespace TurnFixture;

class RevertTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    Repo r;
    Workspace w;
    // A second chat in the same workspace: it has its own transcript and queue but shares the
    // files with the main chat, whose id is the workspace's own.
    ChatTab extra{.title = u"Chat 2"_s};

    // The folder and the saved state must exist before the store is built. The tests start from
    // what makeRepo leaves: a.txt with the line "one", under a single commit called "first".
    std::unique_ptr<AppStore> makeStore()
    {
        r = repo(u"proj"_s);
        w = workspace(r, u"lima"_s, 1);
        w.path = tmp->filePath(u"ws"_s);
        w.extraChats = QList<ChatTab>{extra};
        makeRepo(w.path);
        writeState({r}, {w});
        return std::make_unique<AppStore>();
    }

    // Runs the event loop until the chat has no turn in progress; false means that time ran out.
    // It is true at once if no turn has started yet, so it proves nothing without a send before
    // it.
    static bool idle(AppStore& store, const QUuid& id)
    {
        return QTest::qWaitFor([&] { return !store.isRunning(id); }, EventWait::defaultTimeoutMs);
    }

    static void revert(AppStore& store, const QUuid& chatId, const QUuid& itemId)
    {
        QCoro::waitFor(store.revert(chatId, itemId));
    }

    QString file(const QString& name) const { return w.path + u'/' + name; }

private slots:
    void init()
    {
        reset();
        presetLoginEnvironment();
        tmp = std::make_unique<QTemporaryDir>();
    }

    void revertPutsFilesBackCutsTheTranscriptAndLeavesANote()
    {
        auto store = makeStore();
        const Agent agent(tmp->filePath(u"agent"_s));
        // The first turn starts a session and edits; the second edits more and commits.
        agent.steps({u"print {\"type\":\"system\",\"subtype\":\"init\",\"session_id\":\"S-1\"}"_s,
                     u"write a.txt changed"_s, u"write new.txt new"_s},
                    1);
        agent.steps({u"write a.txt again"_s, u"remove new.txt"_s, u"write b.txt bee"_s}, 2);
        // An item ahead of the first user message shows where the cuts fall: a revert drops the
        // chosen message and what follows, and keeps what came before.
        ChatItem setup;
        setup.kind = ChatItem::Kind::tool;
        setup.text = u"Setup"_s;
        store->append(w.id, setup);

        // The note quotes 200 characters as a reader counts them: all 150 é and 50 of the 60
        // thumbs. Each thumb with its skin tone takes four UTF-16 units, so a cut counted in units
        // would end sooner and could split one.
        const QString longMessage = u"é"_s.repeated(150) + u"👍🏽"_s.repeated(60);
        store->send(u"first"_s, w.id);
        QVERIFY(idle(*store, w.id));
        store->send(longMessage, w.id);
        QVERIFY(idle(*store, w.id));
        QCOMPARE(readText(file(u"a.txt"_s)), u"again\n"_s);
        // With the edits committed, restoring files is not enough: the branch has to go back too,
        // until the log shows "first" alone.
        git(w.path, {u"add"_s, u"-A"_s});
        git(w.path, {u"commit"_s, u"-q"_s, u"-m"_s, u"agent"_s});

        const QList<ChatItem> before = store->transcript(w.id);
        QCOMPARE(kinds(before), (QStringList{u"tool"_s, u"user"_s, u"user"_s}));
        const ChatItem second = before[2];
        const qint64 version = store->changesVersion(w.id);

        // Back to before the second message: the first turn's files.
        revert(*store, w.id, second.id);
        QCOMPARE(readText(file(u"a.txt"_s)), u"changed\n"_s);
        QCOMPARE(readText(file(u"new.txt"_s)), u"new\n"_s);
        QVERIFY(!QFile::exists(file(u"b.txt"_s)));
        QCOMPARE(git(w.path, {u"log"_s, u"--format=%s"_s}), u"first"_s);
        QCOMPARE(store->transcript(w.id), before.mid(0, 2));
        // Flushed first, so that the comparison does not depend on when the store would write the
        // file by itself.
        store->flushTranscripts();
        QCOMPARE(readAll(store->transcriptPath(w.id)),
                 JsonCoding::encode(JsonCoding::writeList(before.mid(0, 2))));
        QCOMPARE(store->changesVersion(w.id), version + 1);
        const QString note = u"Note: the user reverted the workspace to how it was before this message: \""_s
                           + u"é"_s.repeated(150) + u"👍🏽"_s.repeated(50)
                           + u"\". Changes you made from that point on have been undone; check the files before "
                             "relying on them."_s;
        QCOMPARE(store->workspace(w.id)->revertNote, note);
        QVERIFY(readAll(statePath()).contains("Note: the user reverted"));

        // Reverting to the first message: a later revert replaces the note.
        revert(*store, w.id, before[1].id);
        QCOMPARE(readText(file(u"a.txt"_s)), u"one\n"_s);
        QVERIFY(!QFile::exists(file(u"new.txt"_s)));
        QCOMPARE(store->transcript(w.id), before.mid(0, 1));
        QVERIFY(store->workspace(w.id)->revertNote->contains(u"message: \"first\"."_s));

        // The next prompt carries the note once.
        agent.steps({u"exit 0"_s}, 3);
        store->send(u"redo"_s, w.id);
        QVERIFY(idle(*store, w.id));
        const QStringList args = agent.args(3);
        QCOMPARE(args.last(),
                 u"Note: the user reverted the workspace to how it was before this message: \"first\". "
                 "Changes you made from that point on have been undone; check the files before relying on "
                 "them.\n\nredo"_s);
        QCOMPARE(store->workspace(w.id)->revertNote, std::nullopt);
    }

    // Chats of a workspace share its files, so a turn running in one blocks a revert in another.
    // The refusal is silent: nothing changes and no error is set.
    void refusedWhileAnyChatOfTheWorkspaceRunsAndWithoutACheckpoint()
    {
        auto store = makeStore();
        const Agent agent(tmp->filePath(u"agent"_s));
        agent.steps({u"write a.txt changed"_s}, 1);
        agent.steps({u"wait"_s}, 2);
        store->send(u"edit"_s, w.id);
        QVERIFY(idle(*store, w.id));
        const ChatItem message = store->transcript(w.id).first();
        QVERIFY(message.checkpoint);

        store->send(u"busy"_s, extra.id);
        QVERIFY(agent.waiting(2));
        revert(*store, w.id, message.id);
        QCOMPARE(readText(file(u"a.txt"_s)), u"changed\n"_s);
        QCOMPARE(store->transcript(w.id).size(), 1);
        agent.release(2);
        QVERIFY(idle(*store, w.id));

        // No session: files and transcript go back, but no note is left.
        revert(*store, w.id, message.id);
        QCOMPARE(readText(file(u"a.txt"_s)), u"one\n"_s);
        QVERIFY(store->transcript(w.id).isEmpty());
        QCOMPARE(store->workspace(w.id)->revertNote, std::nullopt);

        // A message without a checkpoint, or an unknown item: nothing at all.
        ChatItem plain;
        plain.text = u"no checkpoint"_s;
        store->append(w.id, plain);
        const qint64 version = store->changesVersion(w.id);
        revert(*store, w.id, plain.id);
        revert(*store, w.id, QUuid::createUuid());
        QCOMPARE(store->transcript(w.id).size(), 1);
        QCOMPARE(store->changesVersion(w.id), version);
        QCOMPARE(store->lastError(), std::nullopt);
    }

    void messagesSentDuringARevertWaitForIt()
    {
        auto store = makeStore();
        const Agent agent(tmp->filePath(u"agent"_s));
        agent.steps({u"exit 0"_s});
        agent.steps({u"write a.txt changed"_s}, 1);
        store->send(u"edit"_s, w.id);
        QVERIFY(idle(*store, w.id));
        const ChatItem message = store->transcript(w.id).first();

        // Suspended while git restores the files: sends to any chat of the workspace wait,
        // and a second revert does nothing.
        QCoro::Task<void> reverting = store->revert(w.id, message.id);
        store->send(u"during"_s, w.id);
        store->send(u"aside"_s, extra.id);
        QVERIFY(!store->isRunning(w.id));
        QCOMPARE(store->queued(w.id).size(), 1);
        QCOMPARE(store->queued(extra.id).size(), 1);
        QVERIFY(store->transcript(w.id).size() == 1 && store->transcript(extra.id).isEmpty());
        revert(*store, w.id, message.id);
        QCoro::waitFor(std::move(reverting));

        // The cut spared them; each went out afterwards, checkpointed on the restored files.
        QTRY_VERIFY_WITH_TIMEOUT(agent.calls() == 3, EventWait::defaultTimeoutMs);
        QVERIFY(idle(*store, w.id));
        QCOMPARE(texts(store->transcript(w.id)), QStringList{u"during"_s});
        QCOMPARE(texts(store->transcript(extra.id)), QStringList{u"aside"_s});
        QVERIFY(store->queued(w.id).isEmpty() && store->queued(extra.id).isEmpty());
        for (const QUuid& chatId : {w.id, extra.id}) {
            const std::optional<QString> checkpoint = store->transcript(chatId).first().checkpoint;
            QVERIFY(checkpoint);
            // A checkpoint taken before the restore was done would hold "changed" here.
            QCOMPARE(git(w.path, {u"show"_s, *checkpoint + u":a.txt"_s}), u"one"_s);
        }
    }

    void aFailedRestoreIsReportedAndChangesNothing()
    {
        auto store = makeStore();
        ChatItem bad;
        bad.text = u"old"_s;
        // Forty hexadecimal digits have the form of a commit id, but the repository holds no such
        // object, so it is the restore itself that fails.
        bad.checkpoint = u"0123456789012345678901234567890123456789"_s;
        store->append(w.id, bad);
        const qint64 version = store->changesVersion(w.id);
        revert(*store, w.id, bad.id);
        QVERIFY(store->lastError().has_value());
        QVERIFY(store->lastError()->startsWith(u"Couldn't revert: "_s));
        // Something must follow the prefix, so that the user is given a reason.
        QVERIFY(store->lastError()->size() > u"Couldn't revert: "_s.size());
        QCOMPARE(store->transcript(w.id).size(), 1);
        QCOMPARE(store->changesVersion(w.id), version);
    }
};

QM_TEST(RevertTest)
#include "revert.moc"
