/*
 * Tests MathBlockView, which shows a formula as a typeset image or, if that fails, as a web
 * snippet. A stub typesetter is installed before each test, so results depend on neither fonts nor
 * real layout, and its counter shows when typesetting was asked for. The tests change the formula
 * or the appearance and then check which of the two views is present and how often the stub was
 * called.
 */
#include "TestRegistry.h"

#include "shared/markdown/MarkdownView.h"
#include "shared/math/MathBlockView.h"
#include "shared/math/MathRenderer.h"
#include "shared/text/MarkdownParser.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/websnippet/SizedWebSnippet.h"
#include "shared/websnippet/WebSnippet.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Typesets formulas without "\unknown" as a bar of 600 × 30 logical pixels.
class BarTypesetter : public MathTypesetter {
public:
    // Counts refused formulas too, since it is raised before the check.
    int calls = 0;
    QColor lastColor;

    Result typeset(const QString& latex, qreal, const QColor& color, Style style) override
    {
        ++calls;
        lastColor = color;
        // Refusing every style but display makes a block that asks for the wrong one fall back to
        // the snippet.
        if (latex.contains(u"\\unknown"_s) || style != Style::display)
            return Error{u"Unknown command"_s};
        QImage image(600, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(color);
        return image;
    }
};

} // namespace

class MathBlockTest : public QObject {
    Q_OBJECT
    BarTypesetter* typesetter = nullptr;

private slots:
    void initTestCase() { AppearanceMode(AppearanceMode::dark).apply(); }
    // Runs before each test, so the counter starts at 0 every time.
    void init()
    {
        auto bar = std::make_unique<BarTypesetter>();
        // The renderer takes ownership, so this is only a borrowed pointer. It must be renewed
        // whenever the typesetter is replaced.
        typesetter = bar.get();
        MathRenderer::setTypesetter(std::move(bar));
    }
    void cleanupTestCase() { MathRenderer::setTypesetter(nullptr); }

    void copyLatexPutsTheBareSource()
    {
        const auto blocks = MarkdownParser::parse(u"$$\\frac12$$"_s);
        MarkdownView view(blocks);
        auto* block = qobject_cast<MathBlockView*>(view.blockView(0));
        QVERIFY(block);
        // Known other text goes in first, so a copy that did nothing cannot pass on old clipboard
        // contents.
        QApplication::clipboard()->setText(u"something else"_s);
        block->copyLatex();
        QCOMPARE(QApplication::clipboard()->text(), u"\\frac12"_s);
    }

    void typesetFormulaIsCentredAndScrollsWhenWide()
    {
        MathBlockView block(u"x^2"_s);
        QVERIFY(block.image());
        QVERIFY(!block.snippet());
        // The width of 300 is half that of the 600-pixel bar, which forces the scrolling case.
        block.resize(300, block.sizeHint().height());
        // 30 of image, 6 above and below it, 6 of panel padding above and below.
        QCOMPARE(block.sizeHint().height(), 30 + 12 + 12);
        auto* scroll = block.findChild<QScrollArea*>();
        QVERIFY(scroll);
        QVERIFY(scroll->widget()->minimumWidth() >= 600); // not squeezed into 276
    }

    void failingFormulaFallsBackToKatexAndKeepsItsSnippet()
    {
        MathBlockView block(u"\\unknown{x}"_s);
        QVERIFY(!block.image());
        // Becomes null once the snippet is deleted. The last check relies on this, and with no
        // event loop run in between, the deletion must happen inside setLatex.
        QPointer<SizedWebSnippet> snippet = block.snippet();
        QVERIFY(snippet);
        QCOMPARE(snippet->initialHeight(), 44.0);
        QCOMPARE(snippet->snippet()->kind(), WebSnippetKind::katex(u"\\unknown{x}"_s));
        QCOMPARE(snippet->height(), 44);

        block.setLatex(u"\\unknown{x} + 1"_s);
        QCOMPARE(block.snippet(), snippet.data());
        QCOMPARE(snippet->snippet()->kind(), WebSnippetKind::katex(u"\\unknown{x} + 1"_s));
        // One call from the constructor and one from setLatex: a refusal does not stop the next
        // formula from being tried.
        QCOMPARE(typesetter->calls, 2);

        // Once it can be typeset, the image replaces the snippet.
        block.setLatex(u"y"_s);
        QVERIFY(block.image());
        QVERIFY(!snippet);
    }

    void appearanceSwitchTypesetsAgainInTheLightGrey()
    {
        QWidget holder;
        auto* block = new MathBlockView(u"z"_s, &holder);
        // The mode set in initTestCase is dark, so the first call gets the dark text colour.
        QCOMPARE(typesetter->calls, 1);
        QCOMPARE(typesetter->lastColor, MathRenderer::textColor(true));
        Appearance::force(&holder, ColorScheme::light);
        QCOMPARE(block->scheme(), ColorScheme::light);
        QCOMPARE(typesetter->calls, 2);
        QCOMPARE(typesetter->lastColor, MathRenderer::textColor(false));
        // Same formula, same colour: the count stays at 2, so the second block must reuse the
        // earlier result. The holder owns both blocks.
        new MathBlockView(u"z"_s, &holder);
        QCOMPARE(typesetter->calls, 2);
    }
};

QM_TEST(MathBlockTest)
#include "mathblock.moc"
