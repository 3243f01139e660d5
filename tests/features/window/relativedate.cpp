/*
 * Checks the words RelativeDate::named gives for the distance between a date and a fixed now, 15
 * June 2024 at noon. The data function lists dates close to the points where the unit changes, and
 * the test function passes each with that same now, so the results don't depend on the day the
 * test runs.
 */
#include "TestRegistry.h"

#include "features/window/RelativeDate.h"

#include <QTest>

#include <ctime>

using namespace Qt::StringLiterals;

class RelativeDateTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Whole days are calendar days; a clock change inside a row would shift it an hour.
        qputenv("TZ", "UTC");
        // Makes the C library read the changed TZ, before the rows build their local dates.
        tzset();
    }

    void unitsAndBoundaries_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("expected");
        // Must stay equal to the now in unitsAndBoundaries(), since the rows are offsets from it.
        const QDateTime now(QDate(2024, 6, 15), QTime(12, 0));
        auto ago = [&](qint64 seconds) { return now.addSecs(-seconds); };
        const qint64 hour = 3600;
        const qint64 day = 24 * hour;
        QTest::newRow("same instant") << now << u"now"_s;
        QTest::newRow("12 s") << ago(12) << u"12 sec. ago"_s;
        QTest::newRow("59 s") << ago(59) << u"59 sec. ago"_s;
        QTest::newRow("60 s") << ago(60) << u"1 min. ago"_s;
        QTest::newRow("3 min 59 s") << ago(239) << u"3 min. ago"_s;
        QTest::newRow("59 min 59 s") << ago(hour - 1) << u"59 min. ago"_s;
        QTest::newRow("1 h") << ago(hour) << u"1 hr. ago"_s;
        QTest::newRow("23 h 59 min") << ago(day - 60) << u"23 hr. ago"_s;
        QTest::newRow("24 h") << ago(day) << u"yesterday"_s;
        // Reaches back to 13 June at 13:00, two dates earlier, yet only one full day has passed:
        // midnights crossed don't count.
        QTest::newRow("47 h") << ago(2 * day - hour) << u"yesterday"_s;
        QTest::newRow("48 h") << ago(2 * day) << u"2 days ago"_s;
        QTest::newRow("4 days") << ago(4 * day) << u"4 days ago"_s;
        QTest::newRow("6 days 23 h") << ago(7 * day - hour) << u"6 days ago"_s;
        QTest::newRow("7 days") << ago(7 * day) << u"last week"_s;
        QTest::newRow("13 days") << ago(13 * day) << u"last week"_s;
        QTest::newRow("14 days") << ago(14 * day) << u"2 wk. ago"_s;
        // From 16 May to 15 June no calendar month is full, so weeks are still used: 30 / 7 gives
        // 4.
        QTest::newRow("30 days, short of a month") << ago(30 * day) << u"4 wk. ago"_s;
        QTest::newRow("one calendar month") << now.addMonths(-1) << u"last month"_s;
        QTest::newRow("5 months") << now.addMonths(-5).addDays(-3) << u"5 mo. ago"_s;
        // From 16 June 2023, 11 months and 30 days have passed; the days are dropped.
        QTest::newRow("a day short of a year") << now.addYears(-1).addDays(1) << u"11 mo. ago"_s;
        QTest::newRow("one year") << now.addYears(-1) << u"last year"_s;
        QTest::newRow("2 years and more") << now.addYears(-2).addMonths(-7) << u"2 yr. ago"_s;
        // Counted from the calendar's difference: a second short of a whole unit is still one less.
        QTest::newRow("3 years less a second") << now.addYears(-3).addSecs(1) << u"2 yr. ago"_s;
        QTest::newRow("25 years") << now.addYears(-25) << u"25 yr. ago"_s;
        QTest::newRow("11 months less a second") << now.addMonths(-11).addSecs(1) << u"10 mo. ago"_s;
        QTest::newRow("from a leap day") << QDateTime(QDate(2020, 2, 29), QTime(12, 0)) << u"4 yr. ago"_s;
        // Four months from 31 January end on 31 May; a fifth would end after 15 June.
        QTest::newRow("end of a month to the next's middle")
            << QDateTime(QDate(2024, 1, 31), QTime(12, 0)) << u"4 mo. ago"_s;
        QTest::newRow("in 30 years") << now.addYears(30) << u"in 30 yr."_s;
        QTest::newRow("in 3 min") << now.addSecs(180) << u"in 3 min."_s;
        QTest::newRow("in a day") << now.addDays(1) << u"tomorrow"_s;
    }
    void unitsAndBoundaries()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, expected);
        QCOMPARE(RelativeDate::named(date, QDateTime(QDate(2024, 6, 15), QTime(12, 0))), expected);
    }
};

QM_TEST(RelativeDateTest)
#include "relativedate.moc"
