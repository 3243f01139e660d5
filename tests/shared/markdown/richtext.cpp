#include "TestRegistry.h"

#include "shared/markdown/RichText.h"
#include "shared/math/MathRenderer.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/theme/Fonts.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

// Typesets every formula but those containing "\unknown" as a solid square of its font
// size, in the colour asked for.
class SquareTypesetter : public MathTypesetter {
public:
    int calls = 0;
    QColor lastColor;
    qreal lastSize = 0;

    Result typeset(const QString& latex, qreal fontSize, const QColor& color, Style) override
    {
        // Counts only what reaches the typesetter; a formula found in the cache does not show up
        // here.
        ++calls;
        lastColor = color;
        lastSize = fontSize;
        if (latex.contains(u"\\unknown"_s))
            return Error{u"Unknown command"_s};
        // The square is 20 pixels wide and high whatever size is asked, and the baseline test
        // counts on that number.
        QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(color);
        return image;
    }
};

// The fragments of the text with their formats, in order.
QList<QPair<QString, QTextCharFormat>> fragments(const QTextDocument* doc)
{
    QList<QPair<QString, QTextCharFormat>> out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            out.append({it.fragment().text(), it.fragment().charFormat()});
    return out;
}

} // namespace

class RichTextTest : public QObject {
    Q_OBJECT
    SquareTypesetter* typesetter = nullptr;

private slots:
    void initTestCase() { AppearanceMode(AppearanceMode::dark).apply(); }
    void init()
    {
        auto square = std::make_unique<SquareTypesetter>();
        // The raw pointer is taken before ownership moves to MathRenderer. It is good until the
        // next call of setTypesetter.
        typesetter = square.get();
        MathRenderer::setTypesetter(std::move(square));
    }
    void cleanupTestCase() { MathRenderer::setTypesetter(nullptr); }

    void failingFormulaShowsItsSourceInMonospace()
    {
        RichText text(u"a **b** $\\unknown{x}$ c"_s, 14);
        // The failing formula appears without its dollar signs and the text around it keeps its
        // styles.
        QCOMPARE(text.toPlainText(), u"a b \\unknown{x} c"_s);
        bool sawStrong = false, sawSource = false;
        for (const auto& [piece, format] : fragments(text.document())) {
            if (piece == u"b"_s)
                sawStrong = format.fontWeight() >= QFont::Bold;
            if (piece == u"\\unknown{x}"_s) {
                sawSource = true;
                QCOMPARE(format.font().family(), Fonts::monoFamily());
                // Text of size 14 shows the source in monospace of size 13.
                QCOMPARE(format.font().pointSizeF(), Fonts::mono(13).pointSizeF());
            }
        }
        QVERIFY(sawStrong);
        QVERIFY(sawSource);
    }

    void formulaIsAnImageOnTheBaseline()
    {
        RichText text(u"ab $x$ cd \\(y\\)"_s, 20);
        // Formulas are set slightly larger than the text around them: 21 for a text of 20.
        QCOMPARE(typesetter->lastSize, 20 * 1.05);
        QCOMPARE(typesetter->lastColor, MathRenderer::textColor(true));
        // Copying keeps the formulas with their delimiters.
        text.selectAll();
        QCOMPARE(text.selectedText(), u"ab $x$ cd \\(y\\)"_s);
        text.clearSelection();

        // Gives the label the height it needs at 400, so that the grabbed picture holds the whole
        // line.
        text.resize(400, text.heightForWidth(400));
        const QImage shot = text.grab().toImage();
        const QColor grey = MathRenderer::textColor(true);
        // First and last pixel row holding the formula's colour at full opacity; -1 means none was
        // found.
        int top = -1, bottom = -1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y).rgb() == grey.rgb() && shot.pixelColor(x, y).alpha() == 255) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                }
        QVERIFY(top >= 0);
        // Both formulas are squares of 20 and sit on the same baseline, so together they still
        // cover only 20 rows.
        QCOMPARE(bottom - top + 1, 20);
        const QTextLine line = text.document()->firstBlock().layout()->lineAt(0);
        // With a baseline at 20 the square would start at 20 - 15.6 = 4.4. One pixel of tolerance
        // covers the rounding when it is drawn.
        const qreal baseline = line.y() + line.ascent() + text.contentsRect().top();
        // 0.78 of the image above the baseline, 0.22 below.
        QVERIFY2(qAbs(top - (baseline - 0.78 * 20)) <= 1.0, qPrintable(u"%1 %2"_s.arg(top).arg(baseline)));
    }

    void newAppearanceTypesetsAgainInItsColour()
    {
        QWidget holder;
        auto* text = new RichText(u"$x$ and $y$"_s, 14, &holder);
        // Two different formulas, two requests. The second label then asks for $x$ at the same
        // size and in the same colour.
        QCOMPARE(typesetter->calls, 2);
        auto* again = new RichText(u"$x$"_s, 14, &holder);
        QCOMPARE(typesetter->calls, 2); // from the cache
        Appearance::force(&holder, ColorScheme::light);
        QCOMPARE(text->scheme(), ColorScheme::light);
        QCOMPARE(again->scheme(), ColorScheme::light);
        // Forcing the scheme on the parent reaches both labels. In the new colour x and y are
        // typeset once each, 2 + 2 = 4, and the second label shares the new x.
        QCOMPARE(typesetter->calls, 4);
        QCOMPARE(typesetter->lastColor, MathRenderer::textColor(false));
    }

    void unchangedSourceKeepsTheSelection()
    {
        RichText text(u"one *two* three"_s, 13.5);
        text.select(0, 3);
        // Setting the same source must leave the document alone, as rebuilding it would drop the
        // selection.
        text.setSource(u"one *two* three"_s);
        QCOMPARE(text.selectedText(), u"one"_s);
        text.setSource(u"one *two* three four"_s);
        QCOMPARE(text.toPlainText(), u"one two three four"_s);
    }
};

QM_TEST(RichTextTest)
#include "richtext.moc"
