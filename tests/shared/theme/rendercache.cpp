/*
 * Exercises a cache of drawings that lives in memory and in one file on disk. Drawings go in
 * through insert and come back through find under a string key; flush writes them out, and reset
 * drops what memory holds, so that the next find reads the file as a later start of the program
 * would. Cache and file belong to the whole process, so init clears both before a test. The cases
 * read back whole, damaged, short and absurd files, then cover the size limit, leftover files and
 * the thread of the delayed write.
 */
#include "TestRegistry.h"

#include "shared/theme/RenderCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QImage filled(QSize size, QColor colour, qreal dpr)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    image.setPixelColor(0, 0, Qt::transparent); // not uniform, so that a row mix-up shows
    // The size counts device pixels and the ratio leaves them alone: 40 by 24 at ratio 2 is still
    // 40 by 24 pixels, shown as 20 by 12.
    image.setDevicePixelRatio(dpr);
    return image;
}

QByteArray fileBytes()
{
    QFile f(RenderCache::file());
    // A file that cannot be opened reads as no bytes, the same as an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QByteArray& bytes)
{
    QFile f(RenderCache::file());
    // A failed QVERIFY returns from this helper alone: the test counts as failed, but the calling
    // slot runs on. The QFile closes on return, so the bytes are on disk before the caller resets
    // the cache.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class RenderCacheTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        RenderCache::reset();
        // The result is ignored, since there may be no file to remove yet.
        QFile::remove(RenderCache::file());
    }

    void aLaterStartReadsWhatWasDrawn()
    {
        const QImage small = filled({5, 3}, QColor(200, 10, 10, 128), 1);
        const QImage large = filled({40, 24}, Qt::blue, 2);
        RenderCache::insert(u"small"_s, small);
        RenderCache::insert(u"large"_s, large);
        // Nothing is flushed yet, so this answer comes from memory; the same question after the
        // reset below is answered from the file.
        QCOMPARE(RenderCache::find(u"small"_s), small);
        RenderCache::flush();
        QVERIFY(QFile::exists(RenderCache::file()));
        // Neither the group nor other users may read the file: the mask keeps just those two bits,
        // and both have to be off.
        QCOMPARE(QFileInfo(RenderCache::file()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

        RenderCache::reset();
        QCOMPARE(RenderCache::find(u"small"_s), small);
        const QImage read = RenderCache::find(u"large"_s);
        QCOMPARE(read, large);
        QCOMPARE(read.devicePixelRatio(), 2.0);
        QVERIFY(RenderCache::find(u"other"_s).isNull());
    }

    void aDamagedFileKeepsWhatCameBeforeTheDamage_data()
    {
        QTest::addColumn<int>("cut"); // bytes taken off the end of a good file of two entries
        QTest::addColumn<QByteArray>("patch"); // written over its start when not empty
        QTest::addColumn<bool>("earlierFound");
        QTest::addColumn<bool>("laterFound");
        QTest::newRow("whole") << 0 << QByteArray() << true << true;
        // Ten bytes reach into the last entry but not into the one before it, which must still be
        // found.
        QTest::newRow("later cut short") << 10 << QByteArray() << true << false;
        // The four bytes replace the marker at the start and leave the length as it was. Without
        // the marker neither entry is accepted, though both are intact.
        QTest::newRow("another format") << 0 << QByteArray("PNG!") << false << false;
    }

    void aDamagedFileKeepsWhatCameBeforeTheDamage()
    {
        QFETCH(int, cut);
        QFETCH(QByteArray, patch);
        QFETCH(bool, earlierFound);
        QFETCH(bool, laterFound);
        RenderCache::insert(u"first"_s, filled({4, 4}, Qt::red, 1));
        RenderCache::insert(u"second"_s, filled({6, 2}, Qt::green, 1));
        RenderCache::flush();
        QByteArray bytes = fileBytes();
        // The entries are written in no fixed order.
        const bool secondLater = bytes.indexOf("second") > bytes.indexOf("first");
        bytes.chop(cut);
        if (!patch.isEmpty())
            bytes.replace(0, patch.size(), patch);
        writeFile(bytes);
        // Without this, find would answer from the two drawings still in memory and the changed
        // file would not be tested.
        RenderCache::reset();
        // If "second" stands further back in the file, the cut hits it and "first" is the earlier
        // one; otherwise the two swap roles.
        QCOMPARE(!RenderCache::find(secondLater ? u"first"_s : u"second"_s).isNull(), earlierFound);
        QCOMPARE(!RenderCache::find(secondLater ? u"second"_s : u"first"_s).isNull(), laterFound);
    }

    void aFileOfNothingOrOnlyAHeaderHoldsNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // The length 8 is given because the literal holds zero bytes, at which a plain C string
        // would end. The last four bytes are the count 1, low byte first, and no entry follows.
        QTest::newRow("header, one entry promised") << QByteArray("QRC1\x01\0\0\0", 8);
    }

    void aFileOfNothingOrOnlyAHeaderHoldsNothing()
    {
        QFETCH(QByteArray, bytes);
        writeFile(bytes);
        RenderCache::reset();
        QVERIFY(RenderCache::find(u"first"_s).isNull());
    }

    void sizesPastTheLimitAreNotBelieved()
    {
        // A side of 2^31 would ask for a giant image.
        QByteArray bytes;
        const auto put = [&bytes](auto value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
        // On a little-endian machine this number is stored as 51 52 43 31 in hex, the same "QRC1"
        // as in the header row above. A wrong marker would reject the file before the sizes are
        // looked at.
        put(quint32(0x31435251));
        put(quint32(1));
        put(quint32(1));
        bytes.append('k');
        put(quint32(0x80000000));
        put(quint32(0x80000000));
        put(1.0);
        writeFile(bytes);
        RenderCache::reset();
        QVERIFY(RenderCache::find(u"k"_s).isNull());
    }

    // At most 8 MB is kept: what this start has not used makes room, then nothing more is.
    void keptDrawingsHaveALimit()
    {
        const QImage quarter = filled({1024, 1024}, Qt::gray, 1); // 4 MB
        RenderCache::insert(u"a"_s, quarter);
        RenderCache::insert(u"b"_s, quarter);
        // Two drawings of 1024 x 1024 x 4 bytes fill the 8 MB exactly. Both were inserted in this
        // start, so neither may give way and the third is not kept.
        RenderCache::insert(u"c"_s, quarter);
        QVERIFY(!RenderCache::find(u"a"_s).isNull());
        QVERIFY(!RenderCache::find(u"b"_s).isNull());
        QVERIFY(RenderCache::find(u"c"_s).isNull());

        RenderCache::flush();
        RenderCache::reset();
        // This find counts as a use in the new start. It has to come before the insert: "a" is
        // then protected, and "b", not asked for yet, is what makes room for "d".
        QVERIFY(!RenderCache::find(u"a"_s).isNull());
        RenderCache::insert(u"d"_s, quarter);
        QVERIFY(!RenderCache::find(u"d"_s).isNull());
        QVERIFY(!RenderCache::find(u"a"_s).isNull());
        QVERIFY(RenderCache::find(u"b"_s).isNull());
    }

    void writingDropsOtherBuildsFiles()
    {
        const QString other = QFileInfo(RenderCache::file()).dir().filePath(u"rendered-0-0-0.bin"_s);
        // QFile makes no folders, so the path must exist before the open, also when this test runs
        // alone.
        QDir().mkpath(QFileInfo(other).path());
        QFile f(other);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        RenderCache::insert(u"one"_s, filled({2, 2}, Qt::black, 1));
        RenderCache::flush();
        QVERIFY(!QFile::exists(other));
        QVERIFY(QFile::exists(RenderCache::file()));
    }

    // The write a few seconds after a drawing ends with a sync to disk: it runs away from
    // the main thread. A folder where the file goes makes it fail, and its warning says
    // which thread wrote.
    void theLaterWriteLeavesTheMainThread()
    {
        QVERIFY(QDir().mkpath(RenderCache::file()));
        // The removal of a file in init cannot delete a folder, so one left here would block the
        // cache file for later tests.
        const auto cleanup = qScopeGuard([] { QDir(RenderCache::file()).removeRecursively(); });
        // A message handler is a plain function pointer, so its lambda can capture nothing and
        // reaches this through static storage. It is atomic because the handler runs on whichever
        // thread logs.
        static QAtomicPointer<QThread> writer;
        writer.storeRelease(nullptr);
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (qstrcmp(context.category, "quillmere.rendercache") == 0 && text.startsWith(u"could not write"_s))
                writer.storeRelease(QThread::currentThread());
            else
                previous(type, context, text);
        });
        // Guards run in reverse order: the old handler is back before the folder is removed.
        const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });
        RenderCache::insert(u"later"_s, filled({3, 3}, Qt::red, 1));
        // Nobody calls flush here, so the insert alone must lead to the write. The wait keeps the
        // event loop running and ends as soon as the warning arrives; the minute is just the upper
        // bound.
        QTRY_VERIFY_WITH_TIMEOUT(writer.loadAcquire() != nullptr, 60000);
        // The pointer is compared and not followed, so it does not matter whether the writing
        // thread has ended by now.
        QVERIFY(writer.loadAcquire() != QThread::currentThread());
    }
};

QM_TEST(RenderCacheTest)
#include "rendercache.moc"
