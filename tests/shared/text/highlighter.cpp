/*
 * Pins down what the highlighter paints, mostly through tables of language, source and expected
 * marking. Each table test declares its columns with table() and runs check(), which highlights
 * the source and compares the text that render() builds from the spans. The last tests look at the
 * result directly: the length limit, very long strings and the number of keywords.
 */
#include "TestRegistry.h"

#include "shared/text/SyntaxHighlighter.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Painted ranges in a compact form: each span as role letter(s) around its text, e.g.
// "C[# x]" for a comment; a trailing "!" marks the semibold keyword font.
QString render(const SyntaxHighlighter::Result& r)
{
    // Indexed by the numeric value of the role, so the order must follow the declaration of
    // SyntaxSpan::Role; a new role needs an entry here.
    static const char* names[] = {"C", "K", "T", "S", "N", "W", "P"};
    QString out;
    // The end of the last span written. Text between spans is copied unmarked, so "val x = 2" with
    // one span at 8 of length 1 gives "val x = N[2]". This relies on spans that are sorted by
    // start and do not overlap.
    qsizetype pos = 0;
    for (const SyntaxSpan& s : r.spans) {
        out += r.text.mid(pos, s.start - pos);
        out += QString::fromLatin1(names[int(s.role)]) + (s.semibold ? u"!"_s : QString())
            + u'[' + r.text.mid(s.start, s.length) + u']';
        pos = s.start + s.length;
    }
    return out + r.text.mid(pos);
}

} // namespace

class SyntaxHighlighterTest : public QObject {
    Q_OBJECT

    static void table()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
    }
    // QFETCH reads the current row of whichever test function is running, so one body serves all
    // the tables.
    static void check()
    {
        QFETCH(QString, language);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(render(SyntaxHighlighter::highlight(code, language)), expected);
    }

private slots:
    void languages_data()
    {
        table();
        QTest::newRow("TEXT in capitals is plain") << "TEXT" << "let x = 1 // c" << "let x = 1 // c";
        QTest::newRow("Log is plain") << "Log" << "\"s\" 1" << "\"s\" 1";
        QTest::newRow("empty name is plain") << "" << "return 1" << "return 1";
        // The key's span runs up to the colon, taking in the space after the closing quote.
        QTest::newRow("JSON in capitals") << "JSON" << "{\"a\" : 1}" << "{K[\"a\" ]: N[1]}";
        QTest::newRow("unknown language uses slash comments") << "kotlin" << "val x = 2 // two # not" << "val x = N[2] C[// two # not]";
    }
    void languages() { check(); }

    void json_data()
    {
        table();
        // A string before a colon is a key, any other is a plain string. The minus sign stays
        // outside the number, and the three literals carry the keyword font.
        QTest::newRow("key, string, number, literals")
            << "json" << "{\"k\": \"v\", \"n\": -1.5, \"t\": true, \"f\": false, \"z\": null}"
            << "{K[\"k\"]: S[\"v\"], K[\"n\"]: -N[1.5], K[\"t\"]: W![true], K[\"f\"]: W![false], K[\"z\"]: W![null]}";
        QTest::newRow("escaped quote in key") << "jsonc" << "{\"a\\\"b\":1}" << "{K[\"a\\\"b\"]:N[1]}";
    }
    void json() { check(); }

    void comments_data()
    {
        table();
        QTest::newRow("block comment in hash language") << "python" << "/* x */ y" << "C[/* x */] y";
        QTest::newRow("keyword and number in hash comment") << "sh" << "echo # if 42" << "W![echo] C[# if 42]";
        // The string keeps its own role up to its closing quote, while the rest of the line is
        // expected in the comment role.
        QTest::newRow("hash inside a string") << "py" << "x = \"a#b\" + 1" << "x = S[\"a#b\"]C[ + 1]";
        QTest::newRow("double dash") << "sql" << "SELECT 1 -- two" << "W![SELECT] N[1] C[-- two]";
        // Without its end the comment is not painted at all, and the keyword on the next line
        // still is.
        QTest::newRow("unterminated block comment") << "js" << "/* open\nlet" << "/* open\nW![let]";
        // A tag's span covers the bracket, the slash if there is one, and the name; attribute
        // names and the closing ">" stay plain.
        QTest::newRow("markup comment and tags") << "html" << "<!-- c --><a href=\"x\"></a>"
                                                 << "C[<!-- c -->]T[<a] href=S[\"x\"]>T[</a]>";
        QTest::newRow("unterminated markup comment") << "xml" << "<!-- c" << "<!-- c";
    }
    void comments() { check(); }

    void stringsAndNumbers_data()
    {
        table();
        QTest::newRow("quotes do not span lines") << "js" << "'a\nb' \"c\nd\"" << "'a\nb' \"c\nd\"";
        QTest::newRow("backticks span lines") << "js" << "`a\nb`" << "S[`a\nb`]";
        QTest::newRow("escapes") << "js" << "\"a\\\"b\" 'c\\'d'" << "S[\"a\\\"b\"] S['c\\'d']";
        QTest::newRow("digits after letters") << "go" << "abc123 x1 9" << "abc123 x1 N[9]";
        // A point belongs to the number only if a digit follows, so "4." paints just the 4.
        QTest::newRow("fraction") << "c" << "3.25 4." << "N[3.25] N[4].";
        QTest::newRow("keyword in string") << "ts" << "\"return\" return" << "S[\"return\"] W![return]";
        // "select" and "SELECT" are both expected as keywords, while "Return" and "RETURN" are
        // not: case is not folded.
        QTest::newRow("keywords are case sensitive") << "js" << "Return RETURN select SELECT" << "Return RETURN W![select] W![SELECT]";
    }
    void stringsAndNumbers() { check(); }

    void styleSheets_data()
    {
        table();
        // A word directly before a colon takes the property role, even the "a" of a selector;
        // "hover" has no colon after it and stays plain.
        QTest::newRow("properties") << "css" << "a:hover { color: red; }" << "P[a]:hover { P[color]: red; }";
        // The role changes to property but the semibold font of the keyword remains, hence "P!".
        QTest::newRow("keyword before colon keeps its font") << "scss" << "table: 1" << "P![table]: N[1]";
    }
    void styleSheets() { check(); }

    void cutsAtSixtyThousandCharacters()
    {
        const QString ascii = QString(60001, u'a');
        QCOMPARE(SyntaxHighlighter::highlight(ascii, u"js"_s).text.size(), 60000);
        // The limit holds for plain text too, where nothing is painted.
        QCOMPARE(SyntaxHighlighter::highlight(ascii, QString()).text.size(), 60000);
        // Characters, not code units: an emoji is one character of two units, and a
        // letter with a combining accent one character of two code points.
        const QString wide = u"😀"_s.repeated(30000) + u"e\u0301"_s.repeated(30001);
        // The input has 60,001 characters in 120,002 code units. Just the last accented letter may
        // go, and it must go whole, not lose its accent alone.
        const SyntaxHighlighter::Result r = SyntaxHighlighter::highlight(wide, u"txt"_s);
        QCOMPARE(r.text, u"😀"_s.repeated(30000) + u"e\u0301"_s.repeated(30000));
    }

    void longStringsDoNotExhaustTheMatcher()
    {
        const QString code = u'`' + QString(200000, u'x') + u'`';
        // A backtick, 49,999 letters and a backtick make 50,001 units. That stays under the length
        // limit, so the closing backtick survives and one span must cover it all.
        const SyntaxHighlighter::Result r = SyntaxHighlighter::highlight(code.left(50000) + u'`', u"js"_s);
        QCOMPARE(r.spans.size(), 1);
        QCOMPARE(r.spans.front().length, 50001);
        const QString json = u'"' + QString(50000, u'k') + u"\": 1"_s;
        QCOMPARE(SyntaxHighlighter::highlight(json, u"json"_s).spans.front().role, SyntaxSpan::Role::Key);
    }

    void keywordSet()
    {
        // Only the count is compared: adding or removing a keyword means changing this number,
        // while swapping one for another goes unnoticed.
        QCOMPARE(SyntaxHighlighter::keywords().size(), 117);
    }
};

QM_TEST(SyntaxHighlighterTest)
#include "highlighter.moc"
