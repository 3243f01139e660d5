/*
 * Builds a MarkdownView from parsed Markdown and checks which widget stands for each block, which
 * widgets outlive a call of setBlocks, and what formats, markers and positions they end up with.
 * Most tests go from source text through the parser to the view, then cast blockView(i) to the
 * block class they expect. Those that check positions on screen also show the view, because its
 * children are placed by the layout. The colour checks count on the dark appearance applied once
 * before the first test.
 */
#include "TestRegistry.h"

#include "shared/markdown/CodeBlock.h"
#include "shared/markdown/ListBlock.h"
#include "shared/markdown/ListRow.h"
#include "shared/markdown/MarkdownView.h"
#include "shared/markdown/QuoteBlock.h"
#include "shared/markdown/RichText.h"
#include "shared/markdown/RichTextLabel.h"
#include "shared/markdown/RuleBlock.h"
#include "shared/markdown/TableBlock.h"
#include "shared/text/MarkdownParser.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"

#include <QFontMetricsF>
#include <QLayout>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

using namespace Qt::StringLiterals;

using Presentation = MarkdownView::Presentation;
// A test data column stores its values by meta type, so the enum needs one before addColumn and
// QFETCH can carry it.
Q_DECLARE_METATYPE(MarkdownView::Presentation)

namespace {

QList<MarkdownBlock> parse(const QString& text) { return MarkdownParser::parse(text); }

QTextCharFormat firstFormat(const RichTextLabel* label)
{
    // Reads the opening fragment alone, so the label must start with the text in question and must
    // not be empty.
    const QTextBlock b = label->document()->firstBlock();
    return b.begin().fragment().charFormat();
}

// Each row's marker: "3." for a number, "•" for a bullet.
QString markers(ListBlock* list)
{
    QStringList out;
    for (int p = 0; p < list->rowCount(); ++p) {
        const ListRow::Marker m = list->row(p)->marker();
        // Nested items are rows of the same list, in reading order, so one string shows the
        // numbering across levels. Whatever is not a number prints as a bullet, task boxes
        // included.
        out << (m.kind == ListRow::Marker::Kind::number ? ListRow::numberText(m.number) : u"•"_s);
    }
    return out.join(u' ');
}

} // namespace

class MarkdownViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppearanceMode(AppearanceMode::dark).apply(); }

    void presentation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Presentation>("presentation");
        QTest::newRow("heading") << "## Title" << Presentation::heading;
        QTest::newRow("paragraph") << "words" << Presentation::paragraph;
        QTest::newRow("list") << "- a" << Presentation::list;
        // The fence's language picks diagram, preview or code, and its case does not matter. A
        // near miss such as "htm", or no language, gives plain code.
        QTest::newRow("mermaid any case") << "```MerMaid\ngraph LR\n```" << Presentation::diagram;
        QTest::newRow("html") << "```HTML\n<b>x</b>\n```" << Presentation::preview;
        QTest::newRow("svg") << "```Svg\n<svg/>\n```" << Presentation::preview;
        QTest::newRow("htm is code") << "```htm\n<b>x</b>\n```" << Presentation::code;
        QTest::newRow("no language") << "```\nx\n```" << Presentation::code;
        QTest::newRow("math") << "$$x$$" << Presentation::math;
        QTest::newRow("quote") << "> a" << Presentation::quote;
        // A header and its delimiter line are enough for a table; body rows are not needed.
        QTest::newRow("table") << "| a |\n|---|" << Presentation::table;
        QTest::newRow("rule") << "---" << Presentation::rule;
    }
    void presentation()
    {
        QFETCH(QString, text);
        QFETCH(Presentation, presentation);
        const auto blocks = parse(text);
        // A failed comparison returns here, so the index below is reached only when there is
        // exactly one block.
        QCOMPARE(blocks.size(), 1);
        QCOMPARE(MarkdownView::presentationOf(blocks[0]), presentation);
    }

    // An answer streams in: the earlier blocks keep their views (and the state inside
    // them), the growing last paragraph is updated in place.
    void streamingKeepsViewsByPosition()
    {
        // Breaks off inside a word, so that what is appended next continues the paragraph at
        // position 4 instead of starting a new block.
        const QString start = u"# Title\n\nIntro text.\n\n```sh\necho hi\n```\n\n- one\n- two\n\nThe last para"_s;
        MarkdownView view(parse(start));
        QCOMPARE(view.count(), 5);
        // A QPointer turns null when its widget is deleted. A plain pointer could compare equal to
        // a new widget that got the same address.
        QList<QPointer<QWidget>> before;
        for (int i = 0; i < view.count(); ++i)
            before << view.blockView(i);
        auto* code = qobject_cast<CodeBlock*>(view.blockView(2));
        QVERIFY(code);
        // Being copied is state held in the widget and not in the Markdown, so it would be lost if
        // the update built a new code block.
        code->copy();
        QVERIFY(code->isCopied());
        auto* list = qobject_cast<ListBlock*>(view.blockView(3));
        QPointer<ListRow> firstRow = list->row(0);

        view.setBlocks(parse(start + u"graph grows"_s));
        view.setBlocks(parse(start + u"graph grows longer\n\n- three"_s));
        // The paragraph grew in place at position 4 and "- three" became a block of its own after
        // it, so five views stay and one is added.
        QCOMPARE(view.count(), 6);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(view.blockView(i), before[i].data());
        QVERIFY(code->isCopied());
        // The list was not touched by the update, so its rows have to be the same objects too, not
        // equal ones built afresh.
        QCOMPARE(list->row(0), firstRow.data());
        QCOMPARE(qobject_cast<RichText*>(view.blockView(4))->source(), u"The last paragraph grows longer"_s);
        QVERIFY(qobject_cast<ListBlock*>(view.blockView(5)));

        // A code fence still streaming: its code grows in the same block.
        view.setBlocks(parse(u"```sh\necho"_s));
        // A fence without its closing line already parses as a code block. It takes position 0,
        // where the heading was, and as the kind differs that view is replaced.
        auto* streaming = qobject_cast<CodeBlock*>(view.blockView(0));
        QVERIFY(streaming);
        QCOMPARE(view.count(), 1);
        QVERIFY(!before[0]); // the heading's view went with its block
        view.setBlocks(parse(u"```sh\necho hi\necho there\n```"_s));
        QCOMPARE(view.blockView(0), streaming);
        // The closing fence ends the block without becoming part of the code, and no line break is
        // left at the end.
        QCOMPARE(streaming->code(), u"echo hi\necho there"_s);
    }

    void anotherKindAtAPositionGetsANewView()
    {
        MarkdownView view(parse(u"text\n\nmore"_s));
        QPointer<QWidget> second = view.blockView(1);
        view.setBlocks(parse(u"text\n\n> more"_s));
        // No events are processed in between, so the old view has to be deleted within setBlocks
        // itself; a deferred delete would leave this pointer set.
        QVERIFY(!second);
        QVERIFY(qobject_cast<QuoteBlock*>(view.blockView(1)));
        // Two identical blocks are two views.
        view.setBlocks(parse(u"same\n\nsame"_s));
        QVERIFY(view.blockView(0) != view.blockView(1));
    }

    void headings()
    {
        MarkdownView view(parse(u"# one\n\n###### six\n\n##### five"_s));
        auto* one = qobject_cast<RichText*>(view.blockView(0));
        auto* six = qobject_cast<RichText*>(view.blockView(1));
        auto* five = qobject_cast<RichText*>(view.blockView(2));
        QCOMPARE(one->size(), 20.0);
        QCOMPARE(one->contentsMargins().top(), 6);
        QCOMPARE(firstFormat(one).fontWeight(), int(QFont::Bold));
        // Levels 5 and 6 share one size, 13, so the deepest headings do not shrink below it.
        QCOMPARE(six->size(), five->size());
        QCOMPARE(six->size(), 13.0);
        QCOMPARE(firstFormat(six).fontWeight(), int(QFont::DemiBold));
        QCOMPARE(six->contentsMargins().top(), 2);
    }

    void listMarkers()
    {
        MarkdownView view(parse(u"3. a\n  - nested\n7. c\n\n- [x] done\n- [ ] open\n    - deep"_s));
        auto* ordered = qobject_cast<ListBlock*>(view.blockView(0));
        QCOMPARE(ordered->rowCount(), 3);
        // The first item sets the start and the later ones count on, whatever number they write:
        // "3. a" gives 3 and "7. c" gives 4. The nested bullet between them takes no number.
        QCOMPARE(markers(ordered), u"3. • 4."_s);
        auto* tasks = qobject_cast<ListBlock*>(view.blockView(1));
        QCOMPARE(tasks->row(0)->marker().kind, ListRow::Marker::Kind::checked);
        QCOMPARE(tasks->row(1)->marker().kind, ListRow::Marker::Kind::unchecked);
        QCOMPARE(tasks->row(2)->marker().kind, ListRow::Marker::Kind::bullet);

        // A finished task is struck through and dimmed, while an open one keeps the normal text
        // colour.
        const QTextCharFormat done = firstFormat(tasks->row(0)->text());
        QVERIFY(done.fontStrikeOut());
        QCOMPARE(done.foreground().color(), Theme::subtle.resolve(ColorScheme::dark));
        const QTextCharFormat open = firstFormat(tasks->row(1)->text());
        QVERIFY(!open.fontStrikeOut());
        QCOMPARE(open.foreground().color(), Theme::text.resolve(ColorScheme::dark));

        // Indent 2 starts 36 from the leading edge.
        view.resize(500, view.heightForWidth(500));
        // The markers' x positions are set by the layout, so they are read only after the window
        // is exposed.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // "deep" has four leading spaces, which makes indent 2; the top-level row beside it starts
        // at 0.
        QCOMPARE(tasks->row(2)->markerView()->x(), 36);
        QCOMPARE(tasks->row(0)->markerView()->x(), 0);
        view.hide();
    }

    // A marker sits on its text's first baseline from the start, also when a formula makes
    // that line taller than the marker's font.
    void aMarkerSitsOnItsTextsFirstBaseline()
    {
        MarkdownBlock::ListItem item;
        // Nested fractions make the first line clearly taller than a line of plain text, which is
        // the case where a marker placed by its own font alone would sit too high.
        item.text = u"$\\frac{\\frac{a}{b}}{\\frac{c}{d}}$ over b"_s;
        ListRow row(item, ListRow::Marker{});
        // Placed as a list places it.
        row.resize(400, row.heightForWidth(400));
        // The row is never shown, so its pending layout has to be applied by hand before the
        // children have sizes.
        row.layout()->activate();
        RichText* text = row.text();
        // Called for its side effect: measuring at the current width lays the text out, and
        // without that there may be no line to read.
        text->heightForWidth(text->width());
        const QTextLine line = text->document()->firstBlock().layout()->lineAt(0);
        const QFontMetricsF fm(Fonts::ui(ListRow::textSize));
        // Shows that the formula really raised the line. Otherwise the next comparison would hold
        // for plain text too and prove nothing.
        QVERIFY(line.ascent() > fm.ascent() + 2);
        // The marker view ends one font descent below the text's first baseline, rounded up to a
        // whole pixel. With a top of 0, an ascent of 30.2 and a descent of 3.5, it would be 34
        // high.
        QCOMPARE(row.markerView()->height(),
                 int(std::ceil(text->contentsRect().top() + line.y() + line.ascent() + fm.descent())));
    }

    // Nested lists keep their own kind and numbering; an ordered list counts only its own items.
    void nestedListMarkers_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bullets in an ordered list") << u"1. a\n  - x\n  - y\n2. b\n3. c"_s << u"1. • • 2. 3."_s;
        QTest::newRow("numbers in bullets") << u"- a\n  1. x\n  2. y\n- b"_s << u"• 1. 2. •"_s;
        QTest::newRow("ordered from 3 with a nested bullet") << u"3. a\n  - x\n9. b"_s << u"3. • 4."_s;
        // The nested run starts at 5 and goes on to 6 although "1. y" says 1, and the outer run
        // then resumes at 2.
        QTest::newRow("nested numbers start at their own first") << u"1. a\n  5. x\n  1. y\n2. b"_s << u"1. 5. 6. 2."_s;
        // Under "a" the nested run has one item, numbered 1. Under "b" it starts again, so y is 1
        // and z is 2.
        QTest::newRow("runs restart under each parent") << u"1. a\n  1. x\n2. b\n  1. y\n  2. z"_s << u"1. 1. 2. 1. 2."_s;
        // A deeper item does not end the run above it: y is still 2 after "deep".
        QTest::newRow("deeper items between siblings") << u"- a\n  1. x\n    - deep\n  2. y"_s << u"• 1. • 2."_s;
    }
    void nestedListMarkers()
    {
        QFETCH(QString, source);
        QFETCH(QString, expected);
        MarkdownView view(parse(source));
        QCOMPARE(markers(qobject_cast<ListBlock*>(view.blockView(0))), expected);
    }

    void tableCells()
    {
        MarkdownView view(parse(u"| a | b | c |\n|---|:-:|---|\n| 1 |\n| 1 | 2 | 3 | 4 |\n| `x` | **y** | z |"_s));
        auto* table = qobject_cast<TableBlock*>(view.blockView(0));
        QVERIFY(table);
        // The header counts as row 0, so the short line "| 1 |" is row 1 and the long one is row
        // 2.
        QCOMPARE(table->shownRowCount(), 4);
        QCOMPARE(table->shownColumnCount(), 3);
        // The header fixes the number of columns. Cells missing from a short row exist but are
        // empty, and a cell beyond the last column is dropped, so cell(2, 3) is null.
        QCOMPARE(table->cell(1, 1)->toPlainText(), QString());
        QCOMPARE(table->cell(1, 2)->toPlainText(), QString());
        QCOMPARE(table->cell(2, 2)->toPlainText(), u"3"_s);
        QVERIFY(!table->cell(2, 3));
        QCOMPARE(firstFormat(table->cell(0, 0)).fontWeight(), int(QFont::DemiBold));
        QCOMPARE(firstFormat(table->cell(3, 0)).font().family(), Fonts::monoFamily());
        QCOMPARE(firstFormat(table->cell(3, 1)).fontWeight(), int(QFont::Bold));

        view.resize(600, view.sizeHint().height());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // A lower bound rather than an exact height: four rows, each at least as tall as the
        // header's cell, with room for padding and lines.
        QVERIFY2(table->height() >= table->cell(0, 0)->height() * 4, qPrintable(QString::number(table->height())));
        // The columns line up from the header to the last row, also for the column whose text is
        // centred.
        QCOMPARE(table->cell(0, 1)->x(), table->cell(3, 1)->x());
        view.hide();

        MarkdownView headerOnly(parse(u"| a | b |\n|---|---|"_s));
        auto* bare = qobject_cast<TableBlock*>(headerOnly.blockView(0));
        QCOMPARE(bare->shownRowCount(), 1);
    }

    void paragraphStyles()
    {
        MarkdownView view(parse(u"see `code` and [a link](https://example.com)"_s));
        auto* text = qobject_cast<RichText*>(view.blockView(0));
        QCOMPARE(text->size(), 13.5);
        bool sawCode = false, sawLink = false;
        // A new fragment starts where the format changes, so the code and the link each stand
        // alone and can be found by their text.
        for (auto it = text->document()->firstBlock().begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (it.fragment().text() == u"code"_s) {
                sawCode = true;
                QCOMPARE(f.font().family(), Fonts::monoFamily());
                QCOMPARE(f.background().color(), Theme::raised.resolve(ColorScheme::dark));
                QCOMPARE(f.foreground().color(), Theme::accent.resolve(ColorScheme::dark));
            }
            if (it.fragment().text() == u"a link"_s) {
                sawLink = true;
                QVERIFY(f.fontUnderline());
                QCOMPARE(f.anchorHref(), u"https://example.com"_s);
            }
        }
        // Without these two flags the loop would pass even if neither fragment was found.
        QVERIFY(sawCode);
        QVERIFY(sawLink);
    }
};

QM_TEST(MarkdownViewTest)
#include "markdownview.moc"
