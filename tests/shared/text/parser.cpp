/*
 * Checks the block parser by turning its result into one readable line and comparing that with the
 * expected line. Each table feeds the shared check(), which parses the input and joins the debug
 * strings of the blocks with a bar. The tables go through one kind of block at a time, including
 * where it ends and whether it may interrupt a paragraph. The last two tests skip the rendering
 * and call the line helpers directly, or compare and hash block values.
 */
#include "TestRegistry.h"

#include "shared/text/MarkdownParser.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString render(const QList<MarkdownBlock>& blocks)
{
    QStringList out;
    for (const MarkdownBlock& b : blocks)
        out << b.debugString();
    return out.join(u" | "_s);
}

} // namespace

// table() and check() stand outside the slots section, so Qt Test does not run them as tests. Each
// `_data` slot calls table() first, because the columns must exist before a row is added.
class MarkdownParserTest : public QObject {
    Q_OBJECT

    static void table()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
    }
    static void check()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(render(MarkdownParser::parse(input)), expected);
    }

private slots:
    void lines_data()
    {
        table();
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blank lines only") << "\n  \n\t\n" << "";
        // Only the ends of the paragraph are trimmed, so the four spaces before `two` survive.
        QTest::newRow("paragraph lines joined, inner indentation kept")
            << "  one\n    two  \n" << R"(paragraph("one\n    two"))";
        QTest::newRow("blank line splits paragraphs") << "a\n\nb" << R"(paragraph("a") | paragraph("b"))";
        QTest::newRow("crlf") << "# T\r\n\r\na\r\nb\r\n- x\r\n" << R"(heading(1, "T") | paragraph("a\nb") | list(bullets, start 1, ["x"@0]))";
    }
    void lines() { check(); }

    void fences_data()
    {
        table();
        // The expected text is an ordinary literal because the rendering shows a line feed as
        // backslash and n but leaves a tab as it is, which a raw literal could not spell visibly.
        QTest::newRow("code keeps indentation and trailing spaces")
            << "```swift\n  let a = 1  \n\n\tb\n```\nafter" << "code(\"swift\", \"  let a = 1  \\n\\n\tb\") | paragraph(\"after\")";
        QTest::newRow("info string as written") << "```  Python Script \nx\n```" << R"(code("Python Script", "x"))";
        // These info strings turn a fenced block into math, whatever their case.
        QTest::newRow("math info strings") << "```math\na\n```\n~~~LaTeX\nb\n~~~\n```katex\nc\n```\n```TeX\nd\n```"
                                           << R"(math("a") | math("b") | math("c") | math("d"))";
        // A closing fence may carry more text, which is dropped: `js` appears in neither block.
        QTest::newRow("closed by a fence with a language") << "```\na\n```js\nb" << R"(code("", "a") | paragraph("b"))";
        QTest::newRow("tilde block not closed by backticks") << "~~~\na\n```\n~~~" << R"(code("", "a\n```"))";
        // A fence is three characters long. The fourth backtick becomes the info string, and three
        // are enough to close the block.
        QTest::newRow("four backticks") << "````\na\n```" << R"(code("`", "a"))";
        // The input ends in a line feed, so its last line is empty. Joining `a`, an empty line, `
        // b` and that empty line gives the trailing line feed in the expected code.
        QTest::newRow("open fence takes the rest") << "text\n```\na\n\n  b\n" << R"(paragraph("text") | code("", "a\n\n  b\n"))";
        QTest::newRow("fence interrupts a paragraph") << "p\n```\nx\n```" << R"(paragraph("p") | code("", "x"))";
    }
    void fences() { check(); }

    void displayMath_data()
    {
        table();
        QTest::newRow("one line") << "$$ x^2 $$" << R"(math("x^2"))";
        // Unlike code, math loses the blanks around its lines: ` a ` and ` b` come out as `a` and
        // `b`.
        QTest::newRow("multi-line") << "$$\n a \n b\n$$\nafter" << R"(math("a\nb") | paragraph("after"))";
        QTest::newRow("brackets") << "\\[ y \\]\n\\[\nz\n\\]" << R"(math("y") | math("z"))";
        QTest::newRow("text on the fence lines") << "$$a\nb c$$" << R"(math("a\nb c"))";
        // The first two dollars open the block and the other two are its content, not a closer, so
        // the block runs on to the last line.
        QTest::newRow("four dollars open a block") << "$$$$\nx\n$$" << R"(math("$$\nx"))";
        QTest::newRow("unclosed takes the rest") << "$$\nx\n\ny" << R"(math("x\n\ny"))";
        QTest::newRow("interrupts a paragraph") << "p\n$$x$$" << R"(paragraph("p") | math("x"))";
    }
    void displayMath() { check(); }

    void headings_data()
    {
        table();
        QTest::newRow("level 1") << "# Title" << R"(heading(1, "Title"))";
        QTest::newRow("level 6, trimmed") << "  ######   Six  " << R"(heading(6, "Six"))";
        QTest::newRow("seven hashes") << "####### x" << R"(paragraph("####### x"))";
        QTest::newRow("no space") << "#word" << R"(paragraph("#word"))";
        QTest::newRow("closing run kept") << "## Two ##" << R"(heading(2, "Two ##"))";
        // Hashes need a space and a title behind them to make a heading.
        QTest::newRow("hashes alone") << "##" << R"(paragraph("##"))";
        QTest::newRow("interrupts a paragraph") << "p\n# H" << R"(paragraph("p") | heading(1, "H"))";
    }
    void headings() { check(); }

    void rules_data()
    {
        table();
        QTest::newRow("hyphens") << "---" << "rule";
        QTest::newRow("spaced stars after blank") << "a\n\n* * *" << R"(paragraph("a") | rule)";
        QTest::newRow("underscores") << "_____" << "rule";
        QTest::newRow("two hyphens") << "--" << R"(paragraph("--"))";
        QTest::newRow("mixed") << "-*-" << R"(paragraph("-*-"))";
        // A rule cannot interrupt a paragraph, and hyphens below a line do not make it a heading
        // either.
        QTest::newRow("hyphens under a paragraph join it") << "a\n---" << R"(paragraph("a\n---"))";
        // The first hyphen and its space are a list marker, which may interrupt a paragraph. The
        // rest, `- -`, is the item's text.
        QTest::newRow("spaced hyphens under a paragraph are a list item") << "a\n- - -"
                                                                         << R"(paragraph("a") | list(bullets, start 1, ["- -"@0]))";
    }
    void rules() { check(); }

    void quotes_data()
    {
        table();
        QTest::newRow("two lines") << "> a\n>b" << R"(quote("a\nb"))";
        // One marker is taken off per line, and what remains is not parsed as a quote again.
        QTest::newRow("nested marker kept") << ">> deep" << R"(quote("> deep"))";
        QTest::newRow("ends at a line without marker") << "> a\nb" << R"(quote("a") | paragraph("b"))";
        QTest::newRow("ends at a blank line") << "> a\n\n> b" << R"(quote("a") | quote("b"))";
    }
    void quotes() { check(); }

    void tables_data()
    {
        table();
        // Rows keep the cells they have: one with a single cell is not filled up and one with
        // three is not cut to the two columns of the header.
        QTest::newRow("table") << "| a | b |\n|:--|--:|\n| 1 | 2 |\n|3|\n| 4 | 5 | 6 |\nafter"
                               << R"(table(["a", "b"], [["1", "2"], ["3"], ["4", "5", "6"]]) | paragraph("after"))";
        QTest::newRow("no separator") << "| a | b |\nplain" << R"(paragraph("| a | b |\nplain"))";
        QTest::newRow("separator without hyphen") << "| a |\n| : |" << R"(paragraph("| a |\n| : |"))";
        QTest::newRow("no rows") << "|h|\n|-|" << R"(table(["h"], []))";
        // The backslash does not protect the bar, so the header has two cells although the
        // separator has one. The rendering doubles the backslash that stays in the first cell.
        QTest::newRow("escaped bar still splits") << "|a\\|b|\n|-|" << R"(table(["a\\", "b"], []))";
    }
    void tables() { check(); }

    void lists_data()
    {
        table();
        // The number after @ is the count of leading spaces divided by two and rounded down: 2
        // gives 1, 4 gives 2 and 3 gives 1.
        QTest::newRow("indents") << "- a\n  - b\n- c\n    - d\n   - e"
                                 << R"(list(bullets, start 1, ["a"@0, "b"@1, "c"@0, "d"@2, "e"@1]))";
        QTest::newRow("ordered start") << "3. c\n4) d" << R"(list(ordered, start 3, ["c"@0, "d"@0]))";
        QTest::newRow("four digits") << "1234. x" << R"(paragraph("1234. x"))";
        // The first item decides the kind and start of the whole list.
        QTest::newRow("kinds join one list") << "- a\n1. b" << R"(list(bullets, start 1, ["a"@0, "b"@0]))";
        // Numerals of other scripts are accepted as markers, but their value is not read: the
        // first one means 3 and the list still starts at 1.
        QTest::newRow("other numerals count from 1") << "٣. x\n十) y" << R"(list(ordered, start 1, ["x"@0, "y"@0]))";
        QTest::newRow("tasks") << "- [ ] todo\n- [X] done\n- [x]word"
                               << R"(list(bullets, start 1, ["todo"@0 [ ], "done"@0 [x], "[x]word"@0]))";
        QTest::newRow("continuation") << "- a\n  more\nnext" << R"(list(bullets, start 1, ["a more"@0]) | paragraph("next"))";
        QTest::newRow("blank line splits lists") << "2. a\n\n5. b" << R"(list(ordered, start 2, ["a"@0]) | list(ordered, start 5, ["b"@0]))";
        // Inside a list an indented line continues the item before any other reading of it. The
        // fence opens no code block, so the blank line ends the list.
        QTest::newRow("indented fence is continuation")
            << "- a\n  ```\n  code\n\nafter" << R"(list(bullets, start 1, ["a ``` code"@0]) | paragraph("after"))";
        // Spaces may stand before a marker but a tab may not. The line becomes a paragraph, whose
        // trimming removes the tab.
        QTest::newRow("tab before marker") << "\t- x" << R"(paragraph("- x"))";
        QTest::newRow("lone hyphen and number without space") << "-\n1.x" << R"(paragraph("-\n1.x"))";
        QTest::newRow("empty item") << "- " << R"(list(bullets, start 1, [""@0]))";
        QTest::newRow("extra spaces stay in text") << "-   x" << R"(list(bullets, start 1, ["  x"@0]))";
        QTest::newRow("interrupts a paragraph") << "p\n- x" << R"(paragraph("p") | list(bullets, start 1, ["x"@0]))";
    }
    void lists() { check(); }

    void helpers()
    {
        QCOMPARE(MarkdownParser::headingLevel(u"### x"_s), std::optional<int>(3));
        QCOMPARE(MarkdownParser::headingLevel(u"#"_s), std::nullopt);
        // A lone bar yields one empty cell, not an empty list.
        QCOMPARE(MarkdownParser::cells(u"|"_s), QStringList{QString()});
        QCOMPARE(MarkdownParser::cells(u"| a | b |"_s), (QStringList{u"a"_s, u"b"_s}));
        QVERIFY(MarkdownParser::isTableSeparator(u"  |:---|---:| "_s));
        QVERIFY(!MarkdownParser::isTableSeparator(u"---|---"_s));
        // Five spaces give level 2, the last value of the expected marker, by the same halving as
        // in the list table.
        const auto m = MarkdownParser::listMarker(u"     12) go"_s);
        QVERIFY(m);
        QCOMPARE(*m, (MarkdownParser::ListMarker{true, 12, u"go"_s, 2}));
    }

    void valueSemantics()
    {
        // The third value tells no check box (nullopt) from an unticked one (false). Both hold a
        // false condition, so comparing them as plain booleans would lose the difference.
        const MarkdownBlock::ListItem plain{u"a"_s, 0, std::nullopt, std::nullopt};
        const MarkdownBlock::ListItem unchecked{u"a"_s, 0, false, std::nullopt};
        QVERIFY(plain != unchecked);
        const MarkdownBlock a{MarkdownBlock::List{{plain}, false, 1}};
        const MarkdownBlock b{MarkdownBlock::List{{unchecked}, false, 1}};
        QVERIFY(a != b);
        QCOMPARE(a, MarkdownBlock(MarkdownBlock::List{{plain}, false, 1}));
        // Equal values must hash alike. Different hashes are not demanded of different values,
        // since collisions are allowed.
        QCOMPARE(qHash(a), qHash(MarkdownBlock(MarkdownBlock::List{{plain}, false, 1})));
        // Same payload, different case.
        QVERIFY(MarkdownBlock{MarkdownBlock::Quote{u"x"_s}} != MarkdownBlock{MarkdownBlock::Paragraph{u"x"_s}});
    }
};

QM_TEST(MarkdownParserTest)
#include "parser.moc"
