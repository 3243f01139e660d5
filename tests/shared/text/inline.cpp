#include "TestRegistry.h"

#include "shared/text/MarkdownParser.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Runs in a compact form: plain text as is, styled runs as {flags:text}, where the flags
// are e(mphasis), s(trong), x (strikethrough), c(ode) and l=<target> for links.
QString render(const QList<InlineRun>& runs)
{
    QString out;
    for (const InlineRun& r : runs) {
        QString f;
        if (r.emphasis) f += u'e';
        if (r.strong) f += u's';
        if (r.strikethrough) f += u'x';
        if (r.code) f += u'c';
        if (r.link) f += u"l="_s + *r.link;
        out += f.isEmpty() ? r.text : u"{%1:%2}"_s.arg(f, r.text);
    }
    return out;
}

} // namespace

class InlineMarkdownTest : public QObject {
    Q_OBJECT

private slots:
    void runs_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Block syntax is never interpreted inside a piece of text.
        QTest::newRow("heading marker") << "# not a heading" << "# not a heading";
        QTest::newRow("rule and list markers") << "---\n1. one\n- two\n> three" << "---\n1. one\n- two\n> three";
        QTest::newRow("indented code stays text") << "    indented" << "    indented";
        // Spaces and line breaks stay as written.
        QTest::newRow("soft and hard breaks") << "a  \n  b\nc" << "a  \n  b\nc";
        QTest::newRow("backslash break drops the backslash") << "a\\\nb" << "a\nb";
        QTest::newRow("leading and trailing spaces") << "  x  " << "  x  ";
        // Escapes and references.
        QTest::newRow("escaped punctuation") << "\\*a\\* \\q \\\\" << "*a* \\q \\";
        QTest::newRow("entities") << "&amp; &lt;&#65;&#x42; &nosuch; &#0;" << "& <AB &nosuch; \uFFFD";
        // Styles.
        QTest::newRow("emphasis nesting") << "*a **b** c*" << "{e:a }{es:b}{e: c}";
        QTest::newRow("intraword underscore") << "snake_case_name" << "snake_case_name";
        // Beside a delimiter, what counts as space or punctuation goes beyond ASCII.
        QTest::newRow("punctuation beyond ASCII inside a word") << "a*«b»*c" << "a*«b»*c";
        QTest::newRow("no-break space after a star") << "*\u00a0a*" << "*\u00a0a*";
        QTest::newRow("punctuation beyond the basic plane") << "\U00010100_a_" << "\U00010100{e:a}";
        QTest::newRow("strike needs equal runs") << "~~a~ ~b~~ ~~c~~" << "~~a~ ~b~~ {x:c}";
        QTest::newRow("code span trims one space") << "`` `x` ``" << "{c:`x`}";
        QTest::newRow("code span joins lines") << "`a\nb`" << "{c:a b}";
        QTest::newRow("unclosed backticks") << "``a`" << "``a`";
        // Links keep their targets.
        QTest::newRow("inline link") << "[a *b*](http://x.y/z \"t\")" << "{l=http://x.y/z:a }{el=http://x.y/z:b}";
        QTest::newRow("link target escapes and entities") << "[a](/p\\(1\\)&amp;q)" << "{l=/p(1)&q:a}";
        QTest::newRow("empty target is still a link") << "[a]()" << "{l=:a}";
        QTest::newRow("inner link wins") << "[a [b](u) c](v)" << "[a {l=u:b} c](v)";
        QTest::newRow("reference style stays text") << "[a][b] [c]" << "[a][b] [c]";
        QTest::newRow("image shows its description") << "![alt *x*](i.png)" << "alt {e:x}";
        QTest::newRow("autolink") << "<https://a.b/c>" << "{l=https://a.b/c:https://a.b/c}";
        QTest::newRow("autolink with an entity") << "<http://a.b/?x=1&amp;y=2>" << "{l=http://a.b/?x=1&y=2:http://a.b/?x=1&y=2}";
        QTest::newRow("no bare address inside brackets") << "[see http://a.b" << "[see http://a.b";
        QTest::newRow("mail autolink") << "<me@x.org>" << "{l=mailto:me@x.org:me@x.org}";
        QTest::newRow("bare web address") << "see www.x.org/a." << "see {l=http://www.x.org/a:www.x.org/a}.";
        QTest::newRow("bare url in parentheses") << "(https://x.org/a_(b))" << "({l=https://x.org/a_(b):https://x.org/a_(b)})";
        QTest::newRow("bare mail address") << "write to me@x.org." << "write to {l=mailto:me@x.org:me@x.org}.";
        QTest::newRow("mail address after an entity") << "&amp;me@x.org" << "&{l=mailto:me@x.org:me@x.org}";
        QTest::newRow("mail address across a decoded dot") << "a&#46;b@x.org" << "{l=mailto:a.b@x.org:a.b@x.org}";
        // Decoded pieces joined around a left-over delimiter: texts copied within the
        // parser's own buffer while it grows.
        QTest::newRow("mail address after decoded text and a lone star")
            << "&amp;x *y &lt;z@x.org" << "&x *y <{l=mailto:z@x.org:z@x.org}";
        QTest::newRow("raw html hides markdown") << "<b title=\"*x*\">y</b>" << "<b title=\"*x*\">y</b>";
        QTest::newRow("javascript link keeps its target") << "[x](javascript:alert(1))" << "{l=javascript:alert(1):x}";
        QTest::newRow("empty") << "" << "";
    }

    void runs()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(render(MarkdownParser::inlineRuns(input)), expected);
    }

    // Brackets opened after the last "](" and targets after the last ")" can never make a
    // link, yet they keep their other effects: an open bracket hides bare addresses until
    // a "]" closes it, one "]" for each.
    void openersWithoutCloser_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("open bracket after the last link") << "[a](b) [see www.x.org" << "{l=b:a} [see www.x.org";
        QTest::newRow("closed again") << "[a](b) [x] www.x.org" << "{l=b:a} [x] {l=http://www.x.org:www.x.org}";
        QTest::newRow("one close for two opens") << "[x [y] www.x.org" << "[x [y] www.x.org";
        QTest::newRow("two closes for two opens") << "[x [y]] www.x.org" << "[x [y]] {l=http://www.x.org:www.x.org}";
        QTest::newRow("image bracket") << "![x www.x.org] www.x.org" << "![x www.x.org] {l=http://www.x.org:www.x.org}";
        QTest::newRow("mail address after an open bracket") << "[me@x.org" << "[{l=mailto:me@x.org:me@x.org}";
        QTest::newRow("emphasis around an open bracket") << "*a [b*" << "{e:a [b}";
        QTest::newRow("target without a closing parenthesis") << "[a](b) [c](d" << "{l=b:a} [c](d";
        QTest::newRow("closing parenthesis only before") << "(x) [a](b" << "(x) [a](b";
        // Emphasis openers after the last run that could close stay text; the last closer
        // itself still closes, wherever it stands.
        QTest::newRow("opener after the last closer") << "**a** *b _c ~~d" << "{s:a} *b _c ~~d";
        QTest::newRow("closer at the very end") << "*a*" << "{e:a}";
        QTest::newRow("closer after an escaped star") << "*a\\**" << "{e:a*}";
        QTest::newRow("closer after a code span") << "*a `*` b*" << "{e:a }{ec:*}{e: b}";
        QTest::newRow("underscore closer before punctuation") << "_a_." << "{e:a}.";
        QTest::newRow("underscore inside a word closes nothing") << "_a_b" << "_a_b";
        QTest::newRow("tilde closer") << "~~a~~" << "{x:a}";
        QTest::newRow("three tildes close nothing") << "~~a~~~" << "~~a~~~";
    }
    void openersWithoutCloser() { runs(); }

    void loneSurrogatesBecomeReplacementCharacters()
    {
        const QString text = u"a"_s + QChar(0xD800) + u" <b> &amp; "_s + QChar(0xDC00);
        QCOMPARE(render(MarkdownParser::inlineRuns(text)), u"a\uFFFD <b> & \uFFFD"_s);
    }

    // Surrogates are looked for a block of characters at a time: wherever they lie against
    // the blocks, pairs stay and lone halves are replaced.
    void surrogatesAnywhere_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QList<int>>("pairs");
        QTest::addColumn<QList<int>>("loneHigh");
        QTest::addColumn<QList<int>>("loneLow");
        using L = QList<int>;
        QTest::newRow("lone high at the end of a block") << 130 << L{} << L{63} << L{};
        QTest::newRow("pair across two blocks") << 130 << L{63} << L{} << L{};
        QTest::newRow("lone low at the start of a block") << 130 << L{} << L{} << L{64};
        QTest::newRow("pair then a lone low in the next block") << 130 << L{62} << L{} << L{64};
        QTest::newRow("lone high as the last character") << 130 << L{} << L{129} << L{};
        QTest::newRow("only in the short tail") << 140 << L{130} << L{135} << L{139};
        QTest::newRow("first character") << 64 << L{} << L{} << L{0};
        QTest::newRow("pairs only") << 200 << L{0, 63, 127, 198} << L{} << L{};
    }

    void surrogatesAnywhere()
    {
        QFETCH(int, length);
        QFETCH(QList<int>, pairs);
        QFETCH(QList<int>, loneHigh);
        QFETCH(QList<int>, loneLow);
        QString text(length, u'a');
        for (const int p : pairs) {
            text[p] = QChar(0xD83D);
            text[p + 1] = QChar(0xDE00);
        }
        QString expected = text;
        for (const int p : loneHigh + loneLow) {
            text[p] = QChar(loneHigh.contains(p) ? 0xD800 : 0xDC00);
            expected[p] = QChar::ReplacementCharacter;
        }
        QCOMPARE(render(MarkdownParser::inlineRuns(text)), expected);
    }

    void adjacentRunsDifferInStyle()
    {
        const QList<InlineRun> runs = MarkdownParser::inlineRuns(u"a *b* c **d** `e` [f](g) ~~h~~ i"_s);
        for (qsizetype i = 1; i < runs.size(); ++i)
            QVERIFY(!runs[i].sameStyle(runs[i - 1]));
    }

    // The parser keeps its working memory from one text to the next, and the runs of one
    // text share their characters: neither may show through in another result.
    void resultsStandAlone()
    {
        const QString large = u"*a* `b` me@x.org [c](d) "_s.repeated(2000);
        const QString small = u"x **y** z"_s;
        const QString expectedSmall = render(MarkdownParser::inlineRuns(small));
        const QString expectedLarge = render(MarkdownParser::inlineRuns(large));
        for (const QString& text : {large, small, large, small, large}) {
            QList<InlineRun> runs = MarkdownParser::inlineRuns(text);
            QCOMPARE(render(runs), text == small ? expectedSmall : expectedLarge);
            // Each text ends where it says, as a string of its own does.
            for (const InlineRun& r : runs)
                QCOMPARE(r.text.utf16()[r.text.size()], u'\0');
            const QList<InlineRun> kept = runs;
            runs[0].text.append(u"!!"_s);
            runs[1].text[0] = u'#';
            QCOMPARE(runs[0].text, kept[0].text + u"!!"_s);
            QCOMPARE(render(kept), text == small ? expectedSmall : expectedLarge);
            // The last holder of the shared characters may change them in place.
            runs.clear();
            QList<InlineRun> last = MarkdownParser::inlineRuns(text);
            QString lone = last.last().text;
            last.clear();
            lone.append(u"tail"_s);
            QVERIFY(lone.endsWith(u"tail"_s));
        }
    }
};

QM_TEST(InlineMarkdownTest)
#include "inline.moc"
