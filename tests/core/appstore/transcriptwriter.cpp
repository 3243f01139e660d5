/*
 * Drives an AppStore through appends, updates, cuts, reloads and a failing write, and compares the
 * bytes of its transcript file with a one-pass encoding of the list the store holds in memory. The
 * usual path is that writeOneWorkspace() puts the state on disk, a store built after it changes
 * the transcript of wsId, and a flush, the event loop or the end of the store brings the write to
 * disk. Log messages are the second signal: failWhenWrittenAgain() turns one warning into a
 * failure, while some tests require a certain warning. Inner scopes end one store before the next
 * reads its file.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "StoreFixture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace StoreFixture;

// The transcript file is written off the GUI thread, unchanged items taken from the file
// written before: whatever the order of changes, flushes and event-loop turns, and whatever
// happened to the file meanwhile, it must end up as the whole transcript encoded at once.
class TranscriptWriterTest : public QObject {
    Q_OBJECT

    const QUuid wsId = QUuid::fromString(u"9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d"_s);

    // Must run before the store is constructed. The fixed id lets a test work out the transcript's
    // path while no store exists.
    void writeOneWorkspace()
    {
        Repo r = repo(u"app"_s);
        Workspace w = workspace(r, u"w"_s, 1);
        w.id = wsId;
        writeState({r}, {w});
    }

    // The expected bytes come from the store's own list, so a comparison with them shows that file
    // and memory agree, not that the list itself is right.
    static QByteArray whole(AppStore& store, const QUuid& chatId)
    {
        return JsonCoding::encode(JsonCoding::writeList(store.transcript(chatId)));
    }

    // A file nobody else touched is never found changed: its items are taken from it as written.
    static void failWhenWrittenAgain() { QTest::failOnWarning(QRegularExpression(u"written again"_s)); }

    // The first item's text changed in place, the file's inode, size and modification time
    // as they were: only a check of each item's bytes can tell.
    static void rewriteKeepingStamp(const QString& path, const QByteArray& before)
    {
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QByteArray other = before;
        // The search includes the quotes, so `at + 1` is the letter: "t0" becomes "x0", and
        // neither the length nor the place of a later item moves.
        const qsizetype at = other.indexOf("\"t0\"");
        QVERIFY(at > 0);
        other[at + 1] = 'x';
        QFile file(path);
        // ReadWrite opens without truncating, so the same inode is overwritten from its start with
        // the same number of bytes.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(other), other.size());
        // Closed before the time is put back: bytes still buffered would otherwise reach the file
        // later and stamp it anew.
        file.close();
        // UTIME_OMIT leaves the access time alone; the modification time goes back to the
        // nanosecond.
        const timespec times[2] = {{0, UTIME_OMIT}, info.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        struct stat after {};
        // Proves the premise. If the inode, size or time differed, the stamp would give the change
        // away and the check of the items' bytes would not be tested.
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
        QCOMPARE(after.st_ino, info.st_ino);
        QCOMPARE(after.st_size, info.st_size);
        QCOMPARE(after.st_mtim.tv_sec, info.st_mtim.tv_sec);
        QCOMPARE(after.st_mtim.tv_nsec, info.st_mtim.tv_nsec);
    }

    static ChatItem tool(const QString& title)
    {
        return ChatItem{.kind = ChatItem::Kind::tool, .text = title, .detail = u"a/b"_s};
    }

private slots:
    // Qt Test calls this before each test function and again for each data row, so no row starts
    // from the files of another.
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
        failWhenWrittenAgain();
        writeOneWorkspace();
        auto check = [&](AppStore& store) {
            // The loop row never flushes: the macro runs the event loop and evaluates both sides
            // again until they match or the time is up.
            if (turnLoop)
                QTRY_COMPARE_WITH_TIMEOUT(readAll(store.transcriptPath(wsId)), whole(store, wsId),
                                          EventWait::defaultTimeoutMs);
            else {
                store.flushTranscripts();
                QCOMPARE(readAll(store.transcriptPath(wsId)), whole(store, wsId));
            }
        };
        {
            AppStore store;
            QUuid second;
            // Leaves t0 to t3, with `second` the id of t1, an item that has neighbours on both
            // sides when it is changed below.
            for (int i = 0; i < 4; ++i) {
                const QUuid id = store.append(wsId, tool(u"t"_s + QString::number(i)));
                if (i == 1)
                    second = id;
            }
            check(store);
            // An update between two appends, then two updates of one item in one turn.
            store.update(wsId, second, [](ChatItem& i) { i.output = u"out \"1\""_s; });
            // Characters of two and four UTF-8 bytes make the text's length differ between QString
            // and file, so offsets counted in the wrong unit would show.
            store.append(wsId, ChatItem{.text = u"é/👍🏽"_s});
            store.update(wsId, second, [](ChatItem& i) { i.failed = true; });
            check(store);
            // A cut, as a revert makes, then growth again.
            store.setTranscript(wsId, store.transcript(wsId).mid(0, 2));
            // The cut keeps t0 and t1, and the append follows without a turn of the loop between,
            // so the file has to end with three items.
            store.persistTranscript(wsId);
            store.append(wsId, ChatItem{.kind = ChatItem::Kind::assistant, .text = u"after"_s});
            check(store);
            // Changed behind the writer's back: the whole list is encoded again.
            store.transcriptAppend(wsId, ChatItem{.text = u"quiet"_s});
            // Emptying the list drops the quiet item too. Only "fresh" is left when
            // persistTranscript() is called, which is the single item the later store must read.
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
        QTRY_COMPARE_WITH_TIMEOUT(readAll(store.transcriptPath(wsId)), whole(store, wsId), EventWait::defaultTimeoutMs);
        // A match may be seen while an older write is still on its way. The pause gives such a
        // write time to land, and the second comparison would then catch it.
        QTest::qWait(50);
        QCOMPARE(readAll(store.transcriptPath(wsId)), whole(store, wsId));
    }

    void lastStateIsOnDiskWhenTheStoreEnds_data()
    {
        QTest::addColumn<bool>("replacedMeanwhile");
        QTest::newRow("file left alone") << false;
        QTest::newRow("file replaced by someone else") << true;
    }

    // Nothing is flushed after the last change, so the store's destructor has to bring it to disk.
    void lastStateIsOnDiskWhenTheStoreEnds()
    {
        QFETCH(bool, replacedMeanwhile);
        writeOneWorkspace();
        const QString path = AppStore::transcriptPath(wsId);
        QByteArray expected;
        {
            AppStore store;
            for (int i = 0; i < 50; ++i)
                store.append(wsId, tool(QString::number(i)));
            if (replacedMeanwhile) {
                // Flushed first so that there is a file to replace; the update after the
                // replacement then leaves a change pending when the store ends.
                store.flushTranscripts();
                QVERIFY(QFile::remove(path));
                writeFile(path, "[]");
                store.update(wsId, store.transcript(wsId).at(3).id, [](ChatItem& i) { i.failed = true; });
            }
            // Taken while the store still lives, as its list is gone once the scope closes.
            expected = whole(store, wsId);
        }
        QCOMPARE(readAll(path), expected);
    }

    void keepsEveryChangeWhateverHappenedToTheFile_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("left alone") << u"nothing"_s;
        QTest::newRow("replaced by another transcript") << u"replaced"_s;
        QTest::newRow("rewritten in place") << u"rewritten"_s;
        // Within one tick of the clock that stamps files, the stamp alone cannot tell.
        QTest::newRow("rewritten in place at the same size and time") << u"same stamp"_s;
        QTest::newRow("cut short") << u"cut"_s;
        QTest::newRow("deleted") << u"deleted"_s;
    }

    void keepsEveryChangeWhateverHappenedToTheFile()
    {
        QFETCH(QString, meanwhile);
        // Only the untouched row forbids the warning; in the others the file really was changed,
        // so writing everything again is a proper answer.
        if (meanwhile == u"nothing")
            failWhenWrittenAgain();
        writeOneWorkspace();
        const QString path = AppStore::transcriptPath(wsId);
        {
            AppStore first;
            for (int i = 0; i < 6; ++i)
                first.append(wsId, tool(u"t"_s + QString::number(i)));
        }
        AppStore store;
        // This copy keeps the ids by which t2, t4 and t1 are edited later, one in each of three
        // successive writes.
        const QList<ChatItem> loaded = store.transcript(wsId);
        QCOMPARE(loaded.size(), 6);
        // The first change after loading, then one that takes the other items from that file.
        store.update(wsId, loaded.at(2).id, [](ChatItem& i) { i.output = u"edited after loading"_s; });
        store.flushTranscripts();
        QCOMPARE(readAll(path), whole(store, wsId));

        const QByteArray before = readAll(path);
        if (meanwhile == u"replaced") {
            const QByteArray other = JsonCoding::encode(JsonCoding::writeList(
                QList<ChatItem>{ChatItem{.text = u"someone else's"_s}, tool(u"x"_s)}));
            // Created beside the old file and then renamed over its path. As both exist for a
            // moment, the new one is sure to have another inode number.
            writeFile(path + u".other"_s, other);
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::rename(path + u".other"_s, path));
        } else if (meanwhile == u"rewritten") {
            // The same inode, items shifted by a space.
            writeFile(path, before.left(1) + ' ' + before.mid(1));
        } else if (meanwhile == u"same stamp") {
            rewriteKeepingStamp(path, before);
        } else if (meanwhile == u"cut") {
            writeFile(path, before.left(before.size() / 2));
        } else if (meanwhile == u"deleted") {
            QVERIFY(QFile::remove(path));
        }
        // Two changes before one flush: an edit inside the list and growth at its end must both
        // survive what was done to the file.
        store.update(wsId, loaded.at(4).id, [](ChatItem& i) { i.failed = true; });
        store.append(wsId, ChatItem{.kind = ChatItem::Kind::assistant, .text = u"later"_s});
        store.flushTranscripts();
        QCOMPARE(readAll(path), whole(store, wsId));
        // Items found where the last of those writes put them.
        store.update(wsId, loaded.at(1).id, [](ChatItem& i) { i.detail = u"c/d"_s; });
        store.flushTranscripts();
        QCOMPARE(readAll(path), whole(store, wsId));
        // A new store parses the file, so this also shows that the bytes read back as equal items.
        QCOMPARE(AppStore().transcript(wsId), store.transcript(wsId));
    }

    void changeOfAFailedWriteIsWrittenByTheNext()
    {
        writeOneWorkspace();
        const QString path = AppStore::transcriptPath(wsId);
        AppStore store;
        QUuid edited;
        for (int i = 0; i < 4; ++i) {
            const QUuid id = store.append(wsId, tool(u"t"_s + QString::number(i)));
            if (i == 1)
                edited = id;
        }
        store.flushTranscripts();
        const QByteArray before = readAll(path);

        // Files may not grow past what the transcript has now: its next write fails half-way.
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write fails
        // with EFBIG instead.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit cap = old;
        // Only the soft limit is lowered, so it can be raised again afterwards. The 64 spare bytes
        // are far fewer than the 4096 characters the update adds.
        cap.rlim_cur = rlim_t(before.size() + 64);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &cap), 0);
        // The log says why.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"could not write .*"_s
                                                + QRegularExpression::escape(QString::fromLocal8Bit(std::strerror(EFBIG)))));
        store.update(wsId, edited, [](ChatItem& i) { i.output = QString(4096, u'o'); });
        store.flushTranscripts();
        // The limit holds for the whole process, so it is lifted before the next write, which has
        // to succeed.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
        std::signal(SIGXFSZ, previousHandler);
        // A failed write must leave the former file whole, not a truncated one.
        QCOMPARE(readAll(path), before);

        // Changes another item only. The comparison passes only if the edit from the failed write
        // is carried along as well.
        store.append(wsId, ChatItem{.kind = ChatItem::Kind::assistant, .text = u"after the failure"_s});
        store.flushTranscripts();
        QCOMPARE(readAll(path), whole(store, wsId));
    }

    // Long strings are written apart from their item's encode, which must not show.
    void longStringsAreWrittenAsTheWholeEncodeWritesThem_data()
    {
        QString tricky;
        // Covers all of ASCII, including NUL, the control characters, the quote and the backslash.
        for (char16_t c = 0; c < 0x80; ++c)
            tricky += QChar(c);
        // U+0080, U+07FF and U+0800 lie where UTF-8 goes from one to two and from two to three
        // bytes; U+FDD0, U+FFFE and U+FFFF are noncharacters.
        tricky += u"\u0080\u07ff\u0800\ufdd0\ufffd\ufffe\uffff é/👍🏽 \"\\"_s;
        // U+1FFFF (a noncharacter), then lone and reversed surrogates.
        for (int c : {0xd83f, 0xdfff, 0xd800, 0x78, 0xdc00, 0xdbff, 0xdc00, 0xd800, 0xdfff, 0xd800})
            tricky += QChar(c);
        QString tail = tricky;
        // Doubling takes the 155 units of `tricky` to 79360 in nine steps. At each seam a lone
        // high surrogate meets a NUL.
        while (tail.size() < 70000)
            tail += tail;
        const QString loneHighAtTheEnd = tail + QChar(0xd800);

        QTest::addColumn<ChatItem>("item");
        QTest::newRow("output") << ChatItem{.kind = ChatItem::Kind::tool, .text = u"Bash"_s, .detail = u"cat"_s,
                                            .output = tail, .toolID = u"c/1"_s};
        QTest::newRow("text") << ChatItem{.kind = ChatItem::Kind::assistant, .text = tail};
        // Two long strings in one item, the second ending in a quote, so that an escape falls on
        // its very last character.
        QTest::newRow("detail and output") << ChatItem{.kind = ChatItem::Kind::tool, .text = u"Bash"_s,
                                                       .detail = tail, .output = tail.left(66000) + u'"'};
        QTest::newRow("lone high surrogate at the end")
            << ChatItem{.kind = ChatItem::Kind::tool, .text = u"Read"_s, .output = loneHighAtTheEnd};
        QTest::newRow("with a payload") << ChatItem{.kind = ChatItem::Kind::tool, .text = u"Write"_s,
                                                    .detail = u"a/b"_s, .output = tail,
                                                    .payload = ToolPayload{ToolPayload::Write{u"a/b"_s, tail}}};
    }

    void longStringsAreWrittenAsTheWholeEncodeWritesThem()
    {
        QFETCH(ChatItem, item);
        failWhenWrittenAgain();
        writeOneWorkspace();
        AppStore store;
        const QUuid first = store.append(wsId, tool(u"before"_s));
        // The short item goes out alone, the long one in a second write. In the third only the
        // short one changes, so a wrongly recorded place for the long one would raise the
        // forbidden warning.
        store.flushTranscripts();
        store.append(wsId, item);
        store.flushTranscripts();
        QCOMPARE(readAll(store.transcriptPath(wsId)), whole(store, wsId));
        // Taken as it was written by the next write.
        store.update(wsId, first, [](ChatItem& i) { i.failed = true; });
        store.flushTranscripts();
        QCOMPARE(readAll(store.transcriptPath(wsId)), whole(store, wsId));
    }

    void firstChangeAfterLoadingTakesTheOtherItemsFromTheFile_data()
    {
        QTest::addColumn<bool>("large");
        QTest::newRow("read at once") << false;
        QTest::newRow("read in the background") << true;
    }

    void firstChangeAfterLoadingTakesTheOtherItemsFromTheFile()
    {
        QFETCH(bool, large);
        writeOneWorkspace();
        const QString path = AppStore::transcriptPath(wsId);
        {
            AppStore first;
            for (int i = 0; i < 6; ++i) {
                ChatItem item = tool(u"t"_s + QString::number(i));
                if (large)
                    item.output = QString(60000, u'o');
                first.append(wsId, item);
            }
        }
        // Guards the rows' premise: six outputs of 60000 characters make at least 360000 bytes,
        // above 262144, while the small items stay far below.
        QCOMPARE(QFileInfo(path).size() > 256 * 1024, large);
        {
            AppStore store;
            const QList<ChatItem> loaded = store.transcript(wsId);
            store.update(wsId, loaded.at(4).id, [](ChatItem& i) { i.failed = true; });
            store.flushTranscripts();
            QCOMPARE(readAll(path), whole(store, wsId));
        }
        // Copied, not encoded again: a copy checks each item and finds the first changed.
        AppStore store;
        if (large)
            store.loadTranscriptInBackground(wsId);
        // Read before the file is altered, so memory still says "t0" where the file will say "x0".
        // The final comparison demands "t0".
        const QList<ChatItem> loaded = store.transcript(wsId);
        rewriteKeepingStamp(path, readAll(path));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"does not hold its items as they were written"_s));
        store.update(wsId, loaded.at(2).id, [](ChatItem& i) { i.detail = u"c/d"_s; });
        store.flushTranscripts();
        QCOMPARE(readAll(path), whole(store, wsId));
    }

    // A write of every item shares the store's list; a change meanwhile must not copy it.
    void aChangeDuringAWholeWriteCopiesNoOtherItem()
    {
        failWhenWrittenAgain();
        writeOneWorkspace();
        AppStore store;
        QList<ChatItem> items;
        // Room for all that follows: 3000 items, one append and 25 more from the loop make 3026.
        // The list never has to grow, so a new address can only mean a copy.
        items.reserve(4000);
        for (int i = 0; i < 3000; ++i)
            items.append(tool(u"t"_s + QString::number(i)));
        const QUuid edited = items.at(10).id;
        store.setTranscript(wsId, items);
        // Gives up the test's own share of the list; while it was held, a change in the store
        // would have to detach and copy.
        items.clear();
        // constFind() and constData() do not detach, so looking at the address does not itself
        // cause the copy being tested for.
        const ChatItem* const data = store.transcripts().constFind(wsId)->constData();
        // Handed in and not begun, then begun and taking items while the changes come.
        store.persistTranscript(wsId);
        store.append(wsId, ChatItem{.text = u"while it waits"_s});
        QCOMPARE(store.transcripts().constFind(wsId)->constData(), data);
        for (int i = 0; i < 50; ++i) {
            // Lets the write begin and go on between changes, so that updates and appends meet it
            // at different stages.
            QCoreApplication::processEvents();
            if (i % 2)
                store.update(wsId, edited, [i](ChatItem& item) { item.output = QString::number(i); });
            else
                store.append(wsId, ChatItem{.text = QString::number(i)});
            QCOMPARE(store.transcripts().constFind(wsId)->constData(), data);
        }
        store.flushTranscripts();
        QCOMPARE(readAll(store.transcriptPath(wsId)), whole(store, wsId));
    }

    void waitingWriteOfAClosedChatNeverComesBack()
    {
        writeOneWorkspace();
        AppStore store;
        const QUuid extra = *store.addChat(wsId, AgentKind::claude);
        store.append(extra, ChatItem{.text = u"first"_s});
        store.flushTranscripts();
        // Without a file here, its absence after closing would prove nothing.
        QVERIFY(QFile::exists(store.transcriptPath(extra)));
        // Written once more, and closed before the loop hands that write over.
        store.append(extra, ChatItem{.text = u"second"_s});
        store.closeChat(extra);
        QVERIFY(!QFile::exists(store.transcriptPath(extra)));
        // Gives a left-over write both of its chances, the flush and the event loop, before the
        // file is looked for again.
        store.flushTranscripts();
        QTest::qWait(20);
        QVERIFY(!QFile::exists(store.transcriptPath(extra)));
    }
};

QM_TEST(TranscriptWriterTest)
#include "transcriptwriter.moc"
