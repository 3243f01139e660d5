#include "TestRegistry.h"

#include "StoreFixture.h"

#include <QCoreApplication>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace StoreFixture;

// The transcript file is written off the GUI thread from kept item encodings: whatever
// the order of changes, flushes and event-loop turns, the file must end up as the whole
// transcript encoded at once.
class TranscriptWriterTest : public QObject {
    Q_OBJECT

    const QUuid wsId = QUuid::fromString(u"9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d"_s);

    void writeOneWorkspace()
    {
        Repo r = repo(u"app"_s);
        Workspace w = workspace(r, u"w"_s, 1);
        w.id = wsId;
        writeState({r}, {w});
    }

    static QByteArray whole(AppStore& store, const QUuid& chatId)
    {
        return JsonCoding::encode(JsonCoding::writeList(store.transcript(chatId)));
    }

    static ChatItem tool(const QString& title)
    {
        return ChatItem{.kind = ChatItem::Kind::tool, .text = title, .detail = u"a/b"_s};
    }

private slots:
    void init() { reset(); }

    void fileMatchesTheWholeEncodingAfterEveryKindOfChange_data()
    {
        QTest::addColumn<bool>("turnLoop");
        QTest::newRow("flushed at once") << false;
        QTest::newRow("written by the event loop") << true;
    }

    void fileMatchesTheWholeEncodingAfterEveryKindOfChange()
    {
        QFETCH(bool, turnLoop);
        writeOneWorkspace();
        auto check = [&](AppStore& store) {
            if (turnLoop)
                QTRY_COMPARE(readAll(store.transcriptPath(wsId)), whole(store, wsId));
            else {
                store.flushTranscripts();
                QCOMPARE(readAll(store.transcriptPath(wsId)), whole(store, wsId));
            }
        };
        {
            AppStore store;
            QUuid second;
            for (int i = 0; i < 4; ++i) {
                const QUuid id = store.append(wsId, tool(u"t"_s + QString::number(i)));
                if (i == 1)
                    second = id;
            }
            check(store);
            // An update between two appends, then two updates of one item in one turn.
            store.update(wsId, second, [](ChatItem& i) { i.output = u"out \"1\""_s; });
            store.append(wsId, ChatItem{.text = u"é/👍🏽"_s});
            store.update(wsId, second, [](ChatItem& i) { i.failed = true; });
            check(store);
            // A cut, as a revert makes, then growth again.
            store.setTranscript(wsId, store.transcript(wsId).mid(0, 2));
            store.persistTranscript(wsId);
            store.append(wsId, ChatItem{.kind = ChatItem::Kind::assistant, .text = u"after"_s});
            check(store);
            // Changed behind the writer's back: the whole list is encoded again.
            store.transcriptAppend(wsId, ChatItem{.text = u"quiet"_s});
            store.setTranscript(wsId, QList<ChatItem>{});
            store.transcriptAppend(wsId, ChatItem{.text = u"fresh"_s});
            store.persistTranscript(wsId);
            check(store);
        }
        // A later store reads back what the last one left.
        AppStore again;
        QCOMPARE(again.transcript(wsId).size(), 1);
        QCOMPARE(again.transcript(wsId).first().text, u"fresh"_s);
    }

    void newestContentLandsLast()
    {
        writeOneWorkspace();
        AppStore store;
        // Each change turns the loop, so writes queue up behind running ones.
        for (int i = 0; i < 200; ++i) {
            store.append(wsId, tool(QString::number(i)));
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(readAll(store.transcriptPath(wsId)), whole(store, wsId));
        QTest::qWait(50);
        QCOMPARE(readAll(store.transcriptPath(wsId)), whole(store, wsId));
    }

    void lastStateIsOnDiskWhenTheStoreEnds()
    {
        writeOneWorkspace();
        QByteArray expected;
        {
            AppStore store;
            for (int i = 0; i < 50; ++i)
                store.append(wsId, tool(QString::number(i)));
            expected = whole(store, wsId);
        }
        QCOMPARE(readAll(AppStore::transcriptPath(wsId)), expected);
    }

    void waitingWriteOfAClosedChatNeverComesBack()
    {
        writeOneWorkspace();
        AppStore store;
        const QUuid extra = *store.addChat(wsId, AgentKind::claude);
        store.append(extra, ChatItem{.text = u"first"_s});
        store.flushTranscripts();
        QVERIFY(QFile::exists(store.transcriptPath(extra)));
        // Written once more, and closed before the loop hands that write over.
        store.append(extra, ChatItem{.text = u"second"_s});
        store.closeChat(extra);
        QVERIFY(!QFile::exists(store.transcriptPath(extra)));
        store.flushTranscripts();
        QTest::qWait(20);
        QVERIFY(!QFile::exists(store.transcriptPath(extra)));
    }
};

QM_TEST(TranscriptWriterTest)
#include "transcriptwriter.moc"
