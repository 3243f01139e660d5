/*
 * Checks that typed reads from a JSON object yield a value only for an exact type match, and that
 * text parses only when it is one complete object. Each read test wraps a raw value under the key
 * "v", runs it through the parser that is itself under test, and asks for it back by type. A
 * broken parser therefore also stops the read tests. The tabled tests get their rows from the slot
 * with the same name plus "_data".
 */
#include "TestRegistry.h"

#include "shared/models/JsonValues.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Outside JSON read strictly: a value of another type than asked for is missing.
class JsonValuesTest : public QObject {
    Q_OBJECT

    static QJsonObject holding(const QString& value)
    {
        // The value is pasted in as raw JSON, so text must bring its own quotes: 12 gives {"v":
        // 12}, a number, while "12" with its quotes gives a string.
        const auto object = JsonValues::parseObject(u"{\"v\": "_s + value + u"}"_s);
        // QVERIFY can't be used here because it returns without a value; qFatal ends the whole run
        // instead, so a bad fixture can't pass for a missing value.
        if (!object)
            qFatal("not a JSON value: %s", qPrintable(value));
        return *object;
    }

private slots:
    void integers_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("present");
        QTest::addColumn<qint64>("value");
        QTest::newRow("whole") << u"42"_s << true << qint64(42);
        QTest::newRow("negative") << u"-7"_s << true << qint64(-7);
        // The value decides, not the notation: 1e3 is 1000 with no fraction, while 3.5 below is
        // refused.
        QTest::newRow("whole in exponent form") << u"1e3"_s << true << qint64(1000);
        QTest::newRow("lowest int64") << u"-9223372036854775808"_s << true << std::numeric_limits<qint64>::min();
        // As a double, the largest qint64 rounds up to 2^63, so a range check against that rounded
        // limit with <= would wrongly let this row through.
        QTest::newRow("2^63 is past the range") << u"9223372036854775808"_s << false << qint64(0);
        QTest::newRow("huge") << u"1e300"_s << false << qint64(0);
        QTest::newRow("fraction") << u"3.5"_s << false << qint64(0);
        QTest::newRow("text") << u"\"3\""_s << false << qint64(0);
        QTest::newRow("null") << u"null"_s << false << qint64(0);
        QTest::newRow("bool") << u"true"_s << false << qint64(0);
    }

    void integers()
    {
        QFETCH(QString, json);
        QFETCH(bool, present);
        QFETCH(qint64, value);
        const auto read = JsonValues::integer(holding(json), u"v"_s);
        QCOMPARE(read.has_value(), present);
        // In rows with present false the value column is filler, and there is nothing to
        // dereference.
        if (present)
            QCOMPARE(*read, value);
    }

    void otherTypesReadAsMissing()
    {
        QVERIFY(!JsonValues::string(holding(u"12"_s), u"v"_s));
        QVERIFY(!JsonValues::string(holding(u"null"_s), u"v"_s));
        QCOMPARE(JsonValues::string(holding(u"\"x\""_s), u"v"_s), u"x"_s);
        // Unlike its neighbours, boolean takes the JSON value itself, so the key is looked up
        // first.
        QVERIFY(!JsonValues::boolean(holding(u"\"true\""_s).value(u"v"_s)));
        QVERIFY(!JsonValues::isTrue(holding(u"\"true\""_s), u"v"_s));
        QVERIFY(!JsonValues::isTrue(holding(u"1"_s), u"v"_s));
        QVERIFY(JsonValues::isTrue(holding(u"true"_s), u"v"_s));
        QVERIFY(!JsonValues::number(holding(u"\"1.5\""_s), u"v"_s));
        QVERIFY(!JsonValues::object(holding(u"[]"_s), u"v"_s));
        QVERIFY(!JsonValues::string(holding(u"1"_s), u"missing"_s));
    }

    void oneStrayElementSpoilsAList()
    {
        // The stray 1 makes the whole list missing; it is not dropped to leave a list of one.
        QVERIFY(!JsonValues::objects(holding(u"[{}, 1]"_s), u"v"_s));
        QVERIFY(!JsonValues::objects(holding(u"{}"_s), u"v"_s));
        // An empty array is a present list of size 0, distinct from the missing result for {}
        // above.
        QCOMPARE(JsonValues::objects(holding(u"[]"_s), u"v"_s)->size(), 0);
        QCOMPARE(JsonValues::objects(holding(u"[{\"a\": 1}, {}]"_s), u"v"_s)->size(), 2);
    }

    void onlyAnObjectParses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("not JSON") << u"event: start"_s;
        QTest::newRow("array") << u"[{}]"_s;
        QTest::newRow("cut short") << u"{\"type\": \"assis"_s;
        // The first {} is complete, but anything after it other than white space spoils the text.
        QTest::newRow("two documents") << u"{} {}"_s;
    }

    void onlyAnObjectParses()
    {
        QFETCH(QString, text);
        QVERIFY(!JsonValues::parseObject(text));
    }
};

QM_TEST(JsonValuesTest)
#include "jsonvalues.moc"
