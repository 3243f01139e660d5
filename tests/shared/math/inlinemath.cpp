/*
 * Tests how InlineMath::split cuts text into plain and formula pieces. A table of hand-written
 * cases fixes the rules for dollars, parentheses, escapes and code spans. A random test then
 * checks what must hold for any input, above all that the pieces joined again give the text back.
 * The small helpers build expected pieces, print them for failure messages and do the joining.
 */
#include "TestRegistry.h"

#include "shared/math/InlineMath.h"

#include <QRandomGenerator>
#include <QTest>

using Piece = InlineMath::Piece;
using Pieces = QList<InlineMath::Piece>;
// Lets the list travel through QVariant, which the data table uses for its columns.
Q_DECLARE_METATYPE(Pieces)

namespace {

Piece t(const QString& text) { return Piece::plain(text); }
// Sets no delimiter, yet the rows use it for both the dollar and the parenthesis form. Those rows
// can match only if comparing pieces disregards the delimiter, so delimiterIsKept checks that
// separately.
Piece m(const QString& latex) { return Piece::math(latex); }

QString describe(const Pieces& pieces)
{
    QStringList out;
    for (const Piece& p : pieces)
        out << toString(p);
    return out.join(QStringLiteral(", "));
}

// Uses source(), which includes the delimiters, whereas the text of a formula piece does not.
QString rejoin(const Pieces& pieces)
{
    QString out;
    for (const Piece& p : pieces)
        out += p.source();
    return out;
}

} // namespace

class InlineMathTest : public QObject {
    Q_OBJECT
private slots:
    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Pieces>("expected");

        // Fast path.
        QTest::newRow("empty") << QString() << Pieces{t("")};
        QTest::newRow("no math") << "plain words" << Pieces{t("plain words")};

        // The guards of the dollar form.
        QTest::newRow("prices") << "costs $5 and $10" << Pieces{t("costs $5 and $10")};
        QTest::newRow("formula in text") << "a $x^2$ b" << Pieces{t("a "), m("x^2"), t(" b")};
        // A digit right after the closing dollar makes the pair plain text, and the next rows
        // extend this to other numeric characters. A letter in that place is fine.
        QTest::newRow("digit after close") << "$x$5" << Pieces{t("$x$5")};
        QTest::newRow("fraction after close") << "$x$½" << Pieces{t("$x$½")};
        QTest::newRow("superscript after close") << "$x$²" << Pieces{t("$x$²")};
        QTest::newRow("arabic-indic digit after close") << "$x$\u0663" << Pieces{t("$x$\u0663")};
        QTest::newRow("letter after close") << "$x$s" << Pieces{m("x"), t("s")};
        QTest::newRow("number inside") << "$5$" << Pieces{m("5")};
        QTest::newRow("escaped") << "\\$x$" << Pieces{t("\\$x$")};
        QTest::newRow("blank after open") << "$ x$" << Pieces{t("$ x$")};
        QTest::newRow("blank before close") << "$x $" << Pieces{t("$x $")};
        QTest::newRow("line feed inside") << "$a\nb$" << Pieces{t("$a\nb$")};
        // The first dollar stays text, the second and third enclose the formula, and the fourth is
        // text again.
        QTest::newRow("double dollars") << "$$x$$" << Pieces{t("$"), m("x"), t("$")};
        QTest::newRow("lone dollar") << "$" << Pieces{t("$")};
        QTest::newRow("dollar at end") << "pay $" << Pieces{t("pay $")};
        // The second dollar cannot close because a blank stands before it. It is not used up by
        // that and opens the formula "b" instead.
        QTest::newRow("closing partner reopens") << "$a $b$" << Pieces{t("$a "), m("b")};
        QTest::newRow("two formulas") << "$a$ and $b$" << Pieces{m("a"), t(" and "), m("b")};
        QTest::newRow("adjacent formulas") << "$a$$b$" << Pieces{m("a"), m("b")};
        // The accent joins with the dollar into one visible character, which no longer counts as a
        // delimiter.
        QTest::newRow("dollar with combining mark") << "$\u0301x$" << Pieces{t("$\u0301x$")};
        // In the text this is two backslashes before the dollar. Only the character directly
        // before it counts, so the dollar is still escaped.
        QTest::newRow("escaped backslash is still a backslash") << "\\\\$x$" << Pieces{t("\\\\$x$")};

        // Code spans.
        QTest::newRow("code span") << "`$x$`" << Pieces{t("`$x$`")};
        QTest::newRow("after code span") << "`a` $x$" << Pieces{t("`a` "), m("x")};
        // A backtick without a partner keeps the rest of the text from being read as math.
        QTest::newRow("unclosed code span") << "`a $x$" << Pieces{t("`a $x$")};
        QTest::newRow("paren form in code") << "`\\(x\\)`" << Pieces{t("`\\(x\\)`")};

        // The parenthesis form.
        QTest::newRow("paren") << "\\(a+b\\)" << Pieces{Piece::math("a+b", InlineMath::Delimiter::parenthesis)};
        QTest::newRow("paren unclosed") << "\\(a" << Pieces{t("\\(a")};
        QTest::newRow("paren empty") << "\\(\\)" << Pieces{m("")};
        // Unlike the dollar form, this one may cross a line feed and contain a dollar.
        QTest::newRow("paren spans lines and dollars") << "\\(a\n$b\\)" << Pieces{m("a\n$b")};
        QTest::newRow("paren then dollar") << "\\(x\\) then $y$" << Pieces{m("x"), t(" then "), m("y")};
        // A failed opening does not end the search: the text after it is still scanned for
        // formulas.
        QTest::newRow("unclosed paren then dollar") << "\\(a $b$" << Pieces{t("\\(a "), m("b")};
    }
    void split()
    {
        QFETCH(QString, text);
        QFETCH(Pieces, expected);
        const Pieces actual = InlineMath::split(text);
        QVERIFY2(actual == expected, qPrintable(describe(actual) + "  expected  " + describe(expected)));
        QCOMPARE(rejoin(actual), text);
    }

    void delimiterIsKept()
    {
        const Pieces pieces = InlineMath::split("\\(x\\) $y$");
        // Guards the indexing below; the blank between the formulas is piece 1.
        QCOMPARE(pieces.size(), 3);
        QCOMPARE(pieces[0].delimiter, InlineMath::Delimiter::parenthesis);
        QCOMPARE(pieces[2].delimiter, InlineMath::Delimiter::dollar);
    }

    // Joining the pieces with their delimiters gives the input, never an empty text piece
    // (but for the empty input) and never two text pieces in a row.
    void roundTripProperty()
    {
        // The dollar fills 3 of the 19 entries, so pairs turn up often. Some entries are longer
        // than one code unit, such as the accented e, the CR LF pair and the emoji with a skin
        // tone, to catch cuts in the middle of a character.
        const QStringList alphabet{"$", "$", "$", "\\", "(", ")", "`", " ", "\n", "x", "5", "½", "é", "e\u0301",
                                   "\r\n", "👍🏽", "^", "{", "}"};
        // The fixed seed gives the same texts on every run, so a failure can be repeated.
        QRandomGenerator random(20261216);
        for (int round = 0; round < 20000; ++round) {
            QString text;
            // The length runs from 0 to 13 entries, so the empty text is covered too.
            const int length = random.bounded(14);
            for (int k = 0; k < length; ++k)
                text += alphabet[random.bounded(alphabet.size())];
            const Pieces pieces = InlineMath::split(text);
            QVERIFY(!pieces.isEmpty());
            QVERIFY2(rejoin(pieces) == text, qPrintable(text + " -> " + describe(pieces)));
            for (qsizetype k = 0; k < pieces.size(); ++k) {
                if (pieces[k].isMath())
                    continue;
                QVERIFY2(!pieces[k].text.isEmpty() || pieces.size() == 1, qPrintable(text));
                QVERIFY2(k == 0 || pieces[k - 1].isMath(), qPrintable(text + " -> " + describe(pieces)));
            }
        }
    }
};

QM_TEST(InlineMathTest)
#include "inlinemath.moc"
