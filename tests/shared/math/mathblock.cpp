#include "TestRegistry.h"

#include "shared/markdown/MarkdownParser.h"
#include "shared/markdown/MarkdownView.h"
#include "shared/math/MathBlockView.h"
#include "shared/math/MathRenderer.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/websnippet/SizedWebSnippet.h"
#include "shared/websnippet/WebSnippet.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

namespace {

// Typesets formulas without "\unknown" as a bar of 600 × 30 logical pixels.
class BarTypesetter : public MathTypesetter {
public:
    int calls = 0;
    QColor lastColor;

    Result typeset(const QString& latex, qreal, const QColor& color, Style style) override
    {
        ++calls;
        lastColor = color;
        if (latex.contains(QLatin1String("\\unknown")) || style != Style::display)
            return Error{QStringLiteral("Unknown command")};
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
    void init()
    {
        auto bar = std::make_unique<BarTypesetter>();
        typesetter = bar.get();
        MathRenderer::setTypesetter(std::move(bar));
    }
    void cleanupTestCase() { MathRenderer::setTypesetter(nullptr); }

    void copyLatexPutsTheBareSource()
    {
        const auto blocks = MarkdownParser::parse("$$\\frac12$$");
        MarkdownView view(blocks);
        auto* block = qobject_cast<MathBlockView*>(view.blockView(0));
        QVERIFY(block);
        QApplication::clipboard()->setText("something else");
        block->copyLatex();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("\\frac12"));
    }

    void typesetFormulaIsCentredAndScrollsWhenWide()
    {
        MathBlockView block("x^2");
        QVERIFY(block.image());
        QVERIFY(!block.snippet());
        block.resize(300, block.sizeHint().height());
        // 30 of image, 6 above and below it, 6 of panel padding above and below.
        QCOMPARE(block.sizeHint().height(), 30 + 12 + 12);
        auto* scroll = block.findChild<QScrollArea*>();
        QVERIFY(scroll);
        QVERIFY(scroll->widget()->minimumWidth() >= 600); // not squeezed into 276
    }

    void failingFormulaFallsBackToKatexAndKeepsItsSnippet()
    {
        MathBlockView block("\\unknown{x}");
        QVERIFY(!block.image());
        QPointer<SizedWebSnippet> snippet = block.snippet();
        QVERIFY(snippet);
        QCOMPARE(snippet->initialHeight(), 44.0);
        QCOMPARE(snippet->snippet()->kind(), WebSnippetKind::katex("\\unknown{x}"));
        QCOMPARE(snippet->height(), 44);

        block.setLatex("\\unknown{x} + 1");
        QCOMPARE(block.snippet(), snippet.data());
        QCOMPARE(snippet->snippet()->kind(), WebSnippetKind::katex("\\unknown{x} + 1"));
        QCOMPARE(typesetter->calls, 2);

        // Once it can be typeset, the image replaces the snippet.
        block.setLatex("y");
        QVERIFY(block.image());
        QVERIFY(!snippet);
    }

    void appearanceSwitchTypesetsAgainInTheLightGrey()
    {
        QWidget holder;
        auto* block = new MathBlockView("z", &holder);
        QCOMPARE(typesetter->calls, 1);
        QCOMPARE(typesetter->lastColor, MathRenderer::textColor(true));
        Appearance::force(&holder, ColorScheme::light);
        QCOMPARE(block->scheme(), ColorScheme::light);
        QCOMPARE(typesetter->calls, 2);
        QCOMPARE(typesetter->lastColor, MathRenderer::textColor(false));
        new MathBlockView("z", &holder);
        QCOMPARE(typesetter->calls, 2);
    }
};

QM_TEST(MathBlockTest)
#include "mathblock.moc"
