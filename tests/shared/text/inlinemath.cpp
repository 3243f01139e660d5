/*
 * Checks how a line of text is split into plain pieces and math pieces written as `$…$` or
 * `\(…\)`. The tables give an input and the pieces expected from it, and split() compares the two
 * and then glues the pieces back together to recover the input. wholeCharacters() runs the same
 * check over its own table. A seeded random test asks for the same round trip on thousands of
 * generated strings, plus rules about empty and neighbouring text pieces.
 */
#include "TestRegistry.h"

#include "shared/text/InlineMath.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

using Piece = InlineMath::Piece;
using Pieces = QList<InlineMath::Piece>;
// addColumn and QFETCH carry a column's type through Qt's meta-type system, so the list type is
// declared before the first table uses it.
Q_DECLARE_METATYPE(Pieces)

namespace {

Piece t(const QString& text) { return Piece::plain(text); }
Piece m(const QString& latex) { return Piece::math(latex); }

QString describe(const Pieces& pieces)
{
    QStringList out;
    for (const Piece& p : pieces)
        out << toString(p);
    return out.join(u", "_s);
}

// source() brings back the delimiters too, so a piece holding the right text with the wrong
// delimiter still makes the joined string differ from the input.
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
        QTest::newRow("empty") << QString() << Pieces{t(u""_s)};
        QTest::newRow("no math") << u"plain words"_s << Pieces{t(u"plain words"_s)};

        // The guards of the dollar form.
        QTest::newRow("prices") << u"costs $5 and $10"_s << Pieces{t(u"costs $5 and $10"_s)};
        QTest::newRow("formula in text") << u"a $x^2$ b"_s << Pieces{t(u"a "_s), m(u"x^2"_s), t(u" b"_s)};
        // A number right after the second dollar stops it from closing. The rows below show that
        // this covers more than 0 to 9, while a letter there is fine.
        QTest::newRow("digit after close") << u"$x$5"_s << Pieces{t(u"$x$5"_s)};
        QTest::newRow("fraction after close") << u"$x$½"_s << Pieces{t(u"$x$½"_s)};
        QTest::newRow("superscript after close") << u"$x$²"_s << Pieces{t(u"$x$²"_s)};
        QTest::newRow("arabic-indic digit after close") << u"$x$\u0663"_s << Pieces{t(u"$x$\u0663"_s)};
        QTest::newRow("letter after close") << u"$x$s"_s << Pieces{m(u"x"_s), t(u"s"_s)};
        QTest::newRow("number inside") << u"$5$"_s << Pieces{m(u"5"_s)};
        QTest::newRow("escaped") << u"\\$x$"_s << Pieces{t(u"\\$x$"_s)};
        QTest::newRow("blank after open") << u"$ x$"_s << Pieces{t(u"$ x$"_s)};
        QTest::newRow("blank before close") << u"$x $"_s << Pieces{t(u"$x $"_s)};
        QTest::newRow("line feed inside") << u"$a\nb$"_s << Pieces{t(u"$a\nb$"_s)};
        // Two dollars in a row do not enclose an empty formula: the first stays text, the second
        // opens, the third closes and the fourth finds no partner.
        QTest::newRow("double dollars") << u"$$x$$"_s << Pieces{t(u"$"_s), m(u"x"_s), t(u"$"_s)};
        QTest::newRow("lone dollar") << u"$"_s << Pieces{t(u"$"_s)};
        QTest::newRow("dollar at end") << u"pay $"_s << Pieces{t(u"pay $"_s)};
        // The second dollar follows a blank, so it cannot close the first. It is then tried as an
        // opener and pairs with the third.
        QTest::newRow("closing partner reopens") << u"$a $b$"_s << Pieces{t(u"$a "_s), m(u"b"_s)};
        QTest::newRow("two formulas") << u"$a$ and $b$"_s << Pieces{m(u"a"_s), t(u" and "_s), m(u"b"_s)};
        QTest::newRow("adjacent formulas") << u"$a$$b$"_s << Pieces{m(u"a"_s), m(u"b"_s)};
        QTest::newRow("dollar with combining mark") << u"$\u0301x$"_s << Pieces{t(u"$\u0301x$"_s)};
        // The text is two backslashes and then `$x$`. A dollar directly behind a backslash counts
        // as escaped even when that backslash is itself escaped.
        QTest::newRow("escaped backslash is still a backslash") << u"\\\\$x$"_s << Pieces{t(u"\\\\$x$"_s)};

        // Code spans.
        QTest::newRow("code span") << u"`$x$`"_s << Pieces{t(u"`$x$`"_s)};
        QTest::newRow("after code span") << u"`a` $x$"_s << Pieces{t(u"`a` "_s), m(u"x"_s)};
        QTest::newRow("unclosed code span") << u"`a $x$"_s << Pieces{t(u"`a $x$"_s)};
        QTest::newRow("paren form in code") << u"`\\(x\\)`"_s << Pieces{t(u"`\\(x\\)`"_s)};

        // The parenthesis form.
        QTest::newRow("paren") << u"\\(a+b\\)"_s << Pieces{Piece::math(u"a+b"_s, InlineMath::Delimiter::parenthesis)};
        QTest::newRow("paren unclosed") << u"\\(a"_s << Pieces{t(u"\\(a"_s)};
        QTest::newRow("paren empty") << u"\\(\\)"_s << Pieces{m(u""_s)};
        QTest::newRow("paren spans lines and dollars") << u"\\(a\n$b\\)"_s << Pieces{m(u"a\n$b"_s)};
        // m() builds both expected pieces the same way although one formula came from parentheses
        // and the other from dollars. The row can pass only if comparing pieces ignores the
        // delimiter, which is why delimiterIsKept() checks that field by itself.
        QTest::newRow("paren then dollar") << u"\\(x\\) then $y$"_s << Pieces{m(u"x"_s), t(u" then "_s), m(u"y"_s)};
        // An opener without a closer becomes text and scanning goes on behind it, so the dollar
        // formula is still found.
        QTest::newRow("unclosed paren then dollar") << u"\\(a $b$"_s << Pieces{t(u"\\(a "_s), m(u"b"_s)};
    }
    void split()
    {
        QFETCH(QString, text);
        QFETCH(Pieces, expected);
        const Pieces actual = InlineMath::split(text);
        QVERIFY2(actual == expected, qPrintable(describe(actual) + u"  expected  "_s + describe(expected)));
        QCOMPARE(rejoin(actual), text);
    }

    // Delimiters are whole characters at both ends, and an opener with no closer anywhere
    // after it leaves the later ones to be text too.
    void wholeCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Pieces>("expected");
        // The blank and its mark form one character that is no blank, so the guard against a blank
        // before the close does not apply.
        QTest::newRow("mark on the blank before the close") << u"$a \u0301$"_s << Pieces{m(u"a \u0301"_s)};
        QTest::newRow("mark on the closing dollar") << u"$a$\u0301"_s << Pieces{t(u"$a$\u0301"_s)};
        QTest::newRow("mark on the opening backslash") << u"\\\u0301(x\\)"_s << Pieces{t(u"\\\u0301(x\\)"_s)};
        QTest::newRow("mark on the closing backslash") << u"\\(x\\\u0301)"_s << Pieces{t(u"\\(x\\\u0301)"_s)};
        QTest::newRow("open after a closed one") << u"\\(x\\) \\(y \\(z"_s
                                                 << Pieces{Piece::math(u"x"_s, InlineMath::Delimiter::parenthesis),
                                                           t(u" \\(y \\(z"_s)};
        // The first opener pairs with the nearest closer, and the second opener is just content of
        // the formula.
        QTest::newRow("several open, one close") << u"\\(a \\(b\\) c"_s
                                                 << Pieces{Piece::math(u"a \\(b"_s, InlineMath::Delimiter::parenthesis),
                                                           t(u" c"_s)};
    }
    // QFETCH reads the table of the test that is running, so split() works here as long as both
    // tables name their columns alike.
    void wholeCharacters() { split(); }

    void delimiterIsKept()
    {
        const Pieces pieces = InlineMath::split(u"\\(x\\) $y$"_s);
        QCOMPARE(pieces.size(), 3);
        QCOMPARE(pieces[0].delimiter, InlineMath::Delimiter::parenthesis);
        QCOMPARE(pieces[2].delimiter, InlineMath::Delimiter::dollar);
    }

    // Joining the pieces with their delimiters gives the input, never an empty text piece
    // (but for the empty input) and never two text pieces in a row.
    void roundTripProperty()
    {
        // The dollar is listed three times among 19 entries to make pairs frequent in such short
        // strings.
        const QStringList alphabet{u"$"_s, u"$"_s,  u"$"_s,  u"\\"_s,   u"("_s,    u")"_s,    u"`"_s,
                                   u" "_s, u"\n"_s, u"x"_s,  u"5"_s,    u"½"_s,    u"é"_s,    u"e\u0301"_s,
                                   u"\r\n"_s, u"👍🏽"_s, u"^"_s, u"{"_s, u"}"_s};
        // The fixed seed repeats the same strings on each run, so a failure can be reproduced.
        QRandomGenerator random(20261216);
        for (int round = 0; round < 20000; ++round) {
            QString text;
            const int length = random.bounded(14);
            for (int k = 0; k < length; ++k)
                text += alphabet[random.bounded(alphabet.size())];
            const Pieces pieces = InlineMath::split(text);
            QVERIFY(!pieces.isEmpty());
            QVERIFY2(rejoin(pieces) == text, qPrintable(text + u" -> "_s + describe(pieces)));
            for (qsizetype k = 0; k < pieces.size(); ++k) {
                if (pieces[k].isMath())
                    continue;
                // Math pieces were skipped above because they may be empty, as `\(\)` is. An empty
                // text piece is accepted only as the sole piece.
                QVERIFY2(!pieces[k].text.isEmpty() || pieces.size() == 1, qPrintable(text));
                QVERIFY2(k == 0 || pieces[k - 1].isMath(), qPrintable(text + u" -> "_s + describe(pieces)));
            }
        }
    }
};

QM_TEST(InlineMathTest)
#include "inlinemath.moc"
