/*
 * Checks how workspace names are made: the slug of a typed text, the fixed pool of star names, and
 * the choice of the next free name. The pool tests hand `next` a set of taken names built from the
 * pool itself, so the expected answer follows from what was left out of that set.
 */
#include "TestRegistry.h"

#include "core/appstore/WorkspaceNames.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

class WorkspaceNamesTest : public QObject {
    Q_OBJECT

private slots:
    void slug_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("slug");
        QTest::newRow("words and punctuation") << u"Add Login Page!"_s << u"add-login-page"_s;
        QTest::newRow("dashes and underscores") << u"--a__b--"_s << u"a-b"_s;
        QTest::newRow("accented Latin") << u"Café Ünïcode 2"_s << u"café-ünïcode-2"_s;
        QTest::newRow("decomposed accent stays one letter") << u"Cafe\u0301 bar"_s << u"cafe\u0301-bar"_s;
        QTest::newRow("sharp s") << u"Straße"_s << u"straße"_s;
        QTest::newRow("Greek, no locale") << u"Ωμέγα Δοκιμή"_s << u"ωμέγα-δοκιμή"_s;
        QTest::newRow("Japanese") << u"日本語のテスト"_s << u"日本語のテスト"_s;
        QTest::newRow("Devanagari with its marks") << u"हिन्दी पाठ"_s << u"हिन्दी-पाठ"_s;
        // Roman twelve is a numeral with a case, so it is lowered to ⅻ, while ½ and the
        // Arabic-Indic digits pass unchanged. The comma and space after it give one dash.
        QTest::newRow("numerals of other scripts") << u"½ and Ⅻ, ٣٤"_s << u"½-and-ⅻ-٣٤"_s;
        QTest::newRow("emoji and symbols") << u"ship 🚀 it → now"_s << u"ship-it-now"_s;
        QTest::newRow("only punctuation") << u"!!!"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void slug()
    {
        QFETCH(QString, text);
        QFETCH(QString, slug);
        QCOMPARE(WorkspaceNames::slug(text), slug);
    }

    void poolIsTheStarNames()
    {
        const QStringList& pool = WorkspaceNames::pool();
        QCOMPARE(pool.size(), 34);
        QCOMPARE(pool.first(), u"altair"_s);
        QCOMPARE(pool.last(), u"zosma"_s);
        QCOMPARE(QSet<QString>(pool.begin(), pool.end()).size(), 34);
    }

    void nextAvoidsTakenNames()
    {
        const QStringList& pool = WorkspaceNames::pool();
        QSet<QString> taken(pool.begin(), pool.end());
        taken.remove(u"vega"_s);
        // With one name free the answer is fixed, however the draw is made. Repeating it 20 times
        // catches a draw that only sometimes looks at the taken set.
        for (int i = 0; i < 20; ++i)
            QCOMPARE(WorkspaceNames::next(taken), u"vega"_s);
        QVERIFY(pool.contains(WorkspaceNames::next({})));
    }

    void fullPoolCountsUp()
    {
        const QStringList& pool = WorkspaceNames::pool();
        QSet<QString> taken(pool.begin(), pool.end());
        const QRegularExpression two(u"^([a-z]+)-2$"_s);
        const QRegularExpressionMatch m = two.match(WorkspaceNames::next(taken));
        QVERIFY(m.hasMatch());
        QVERIFY(pool.contains(m.captured(1)));

        // Every "-2" taken too: the number grows whichever name is drawn.
        for (const QString& name : pool)
            taken.insert(name + u"-2"_s);
        // Every bare name and every "-2" is taken, so 3 is the lowest free number for whichever
        // name comes up.
        QVERIFY(WorkspaceNames::next(taken).endsWith(u"-3"_s));
    }
};

QM_TEST(WorkspaceNamesTest)
#include "workspacenames.moc"
