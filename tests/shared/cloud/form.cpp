/*
 * Pins the exact bytes of the form encoder, first for single values through a table and then for
 * whole bodies joined from pairs.
 */
#include "TestRegistry.h"

#include "shared/cloud/FormEncoding.h"

#include <QTest>

using namespace Qt::StringLiterals;

class FormEncodingTest : public QObject {
    Q_OBJECT

private slots:
    void values_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("encoded");

        QTest::newRow("underscore") << u"authorization_code"_s << QByteArray("authorization%5Fcode");
        // QUrl::toPercentEncoding leaves these marks and the underscore as they are, so it cannot
        // stand in for this encoder.
        QTest::newRow("unreserved marks") << u"a-b.c~d"_s << QByteArray("a%2Db%2Ec%7Ed");
        QTest::newRow("space and slash") << u"a b/c"_s << QByteArray("a%20b%2Fc");
        QTest::newRow("url") << u"http://x:1/m?q=1&r"_s
                             << QByteArray("http%3A%2F%2Fx%3A1%2Fm%3Fq%3D1%26r");
        QTest::newRow("empty") << QString() << QByteArray();
        // Letters and digits outside ASCII go out as plain UTF-8, while the emoji below, being a
        // symbol, has each of its four bytes escaped.
        QTest::newRow("letters and digits of any script") << u"Ünï2٣"_s << u"Ünï2٣"_s.toUtf8();
        QTest::newRow("combining mark stays") << u"e\u0301"_s << u"e\u0301"_s.toUtf8();
        QTest::newRow("emoji per byte") << u"\U0001F600"_s << QByteArray("%F0%9F%98%80");
        QTest::newRow("percent and plus") << u"%+"_s << QByteArray("%25%2B");
    }

    void values()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, encoded);
        QCOMPARE(FormEncoding::encodeValue(value), encoded);
    }

    void pairsJoinWithAmpersandsAndKeepKeys()
    {
        // The underscore stays in the key but becomes %5F in the value: keys are written
        // unencoded.
        QCOMPARE(FormEncoding::encode({{u"grant_type"_s, u"authorization_code"_s}}),
                 QByteArray("grant_type=authorization%5Fcode"));
        QCOMPARE(FormEncoding::encode({{u"a"_s, QString()}, {u"b"_s, u"x y"_s}, {u"c"_s, u"1"_s}}),
                 QByteArray("a=&b=x%20y&c=1"));
    }
};

QM_TEST(FormEncodingTest)
#include "form.moc"
