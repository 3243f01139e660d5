/*
 * Checks the plain functions that turn counts, time stamps and state words into display text, with
 * tables of inputs and results. No service or sheet is involved, and the current time is passed in
 * as a fixed value. Text that can't be read as expected comes back unchanged.
 */
#include "TestRegistry.h"

#include "features/cloud/sheets/CloudValues.h"

#include <QTest>

#include <ctime>

using namespace Qt::StringLiterals;

// The service's raw values as the sheets word them.
class CloudValuesTest : public QObject {
    Q_OBJECT

private slots:
    // A stamp without a zone is read as local time, so the zone is pinned to UTC; tzset() makes
    // the C library take up the changed variable.
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
    }

    void counts_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << qint64(0) << u"0 files"_s;
        QTest::newRow("one") << qint64(1) << u"1 file"_s;
        QTest::newRow("many") << qint64(12) << u"12 files"_s;
        // Only exactly 1 takes the singular, so -1 is plural.
        QTest::newRow("negative") << qint64(-1) << u"-1 files"_s;
    }
    void counts()
    {
        QFETCH(qint64, n);
        QFETCH(QString, expected);
        QCOMPARE(CloudValues::count(n, u"file"_s, u"files"_s), expected);
    }

    void times_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zulu") << u"2024-06-15T09:00:00Z"_s << u"3 hr. ago"_s;
        // 13:29:59.5 at +02:00 is 11:29:59.5 UTC, half a second more than 30 minutes before noon.
        QTest::newRow("fraction and offset") << u"2024-06-15T13:29:59.500+02:00"_s << u"30 min. ago"_s;
        QTest::newRow("no zone is local") << u"2024-06-14T11:00:00"_s << u"yesterday"_s;
        QTest::newRow("ahead of the clock") << u"2024-06-15T12:05:00Z"_s << u"in 5 min."_s;
        QTest::newRow("not a time stamp") << u"3 hours ago"_s << u"3 hours ago"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void times()
    {
        QFETCH(QString, stamp);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC);
        QCOMPARE(CloudValues::when(stamp, now), expected);
        // exactly() gives an empty text for just the two inputs that hold no time.
        QCOMPARE(CloudValues::exactly(stamp).isEmpty(), stamp.isEmpty() || stamp == u"3 hours ago"_s);
    }

    void words_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("constant") << u"READY"_s << u"Ready"_s;
        QTest::newRow("snake") << u"in_progress"_s << u"In progress"_s;
        QTest::newRow("shouted snake") << u"BUILD_FAILED"_s << u"Build failed"_s;
        QTest::newRow("kebab") << u"build-failed"_s << u"Build failed"_s;
        QTest::newRow("mixed case kept") << u"queuedOnEdge"_s << u"QueuedOnEdge"_s;
        // Text with spaces is taken as already worded and doesn't even get a capital.
        QTest::newRow("a sentence stays") << u"waiting for builder"_s << u"waiting for builder"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void words()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(CloudValues::words(value), expected);
    }
};

QM_TEST(CloudValuesTest)
#include "cloudvalues.moc"
