/*
 * Exercises MathRenderer's image cache, cache keys, colours and choice of typesetter by putting
 * counting typesetters behind it and reading how often they were asked. A request goes from
 * MathRenderer::image to the installed typesetter when no cached image answers it, so the call
 * count tells a hit from a miss. The renderer is reached through static methods and takes
 * ownership of what setTypesetter is given; the tests keep a raw pointer for the counts, and it
 * must not be read once another typesetter is installed.
 */
#include "TestRegistry.h"

#include "shared/math/MathRenderer.h"
#include "shared/math/TexTypesetter.h"

#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Counts its calls; formulas containing "\unknown" fail, the others give a small image in
// the colour asked for.
class CountingTypesetter : public MathTypesetter {
public:
    int calls = 0;
    QList<QColor> colors;
    QList<Style> styles;

    // Records the request before choosing the outcome, so a refused formula is counted too. A size
    // of 14.7 is cut to 14 and gives an image of 28 by 14 pixels.
    Result typeset(const QString& latex, qreal fontSize, const QColor& color, Style style) override
    {
        ++calls;
        colors << color;
        styles << style;
        if (latex.contains(u"\\unknown"_s))
            return Error{u"Unknown command"_s};
        QImage image(int(fontSize) * 2, int(fontSize), QImage::Format_ARGB32_Premultiplied);
        image.fill(color);
        return image;
    }
};

// Counts its calls and leaves the typesetting to the application's own.
class CountingTexTypesetter : public MathTypesetter {
public:
    int calls = 0;
    // Reached directly by the size search below, which must not raise calls.
    TexTypesetter tex;

    Result typeset(const QString& latex, qreal fontSize, const QColor& color, Style style) override
    {
        ++calls;
        return tex.typeset(latex, fontSize, color, style);
    }
};

} // namespace

class RendererTest : public QObject {
    Q_OBJECT
    CountingTypesetter* typesetter = nullptr;

private slots:
    // Qt Test runs this before each test function and data row, so the counts start at zero.
    void init()
    {
        auto counting = std::make_unique<CountingTypesetter>();
        // Taken before the move, which leaves the unique_ptr empty.
        typesetter = counting.get();
        MathRenderer::setTypesetter(std::move(counting));
    }
    void cleanupTestCase() { MathRenderer::setTypesetter(nullptr); }

    void cacheKey_data()
    {
        QTest::addColumn<bool>("display");
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("key");
        QTest::newRow("whole size gets a fraction") << true << 17.0 << true << "D|17.0|true|\\frac{a}{b}";
        // The size is written with the fewest digits that read back as the same double: 13 * 1.05
        // gives 13.65, but 14 * 1.05 is not the double nearest 14.7 and keeps all its digits, so
        // those two sizes do not share an entry.
        QTest::newRow("shortest round trip") << false << 13 * 1.05 << false << "T|13.65|false|\\frac{a}{b}";
        QTest::newRow("not rounded away") << false << 14 * 1.05 << true << "T|14.700000000000001|true|\\frac{a}{b}";
        QTest::newRow("fraction kept") << false << 12.5 << true << "T|12.5|true|\\frac{a}{b}";
    }
    void cacheKey()
    {
        QFETCH(bool, display);
        QFETCH(double, size);
        QFETCH(bool, dark);
        QFETCH(QString, key);
        QCOMPARE(MathRenderer::cacheKey(u"\\frac{a}{b}"_s, size, display, dark), key);
    }

    void sameFormulaIsTypesetOncePerAppearance()
    {
        const auto first = MathRenderer::image(u"x^2"_s, 14.7, false, true);
        QVERIFY(first.has_value());
        QCOMPARE(MathRenderer::image(u"x^2"_s, 14.7, false, true)->size(), first->size());
        QCOMPARE(typesetter->calls, 1);
        QCOMPARE(typesetter->styles.first(), MathTypesetter::Style::text);

        // Light appearance: once more, in the light grey.
        const auto light = MathRenderer::image(u"x^2"_s, 14.7, false, false);
        QVERIFY(light.has_value());
        MathRenderer::image(u"x^2"_s, 14.7, false, false);
        QCOMPARE(typesetter->calls, 2);
        QCOMPARE(typesetter->colors[0], MathRenderer::textColor(true));
        QCOMPARE(typesetter->colors[1], MathRenderer::textColor(false));
        // The counting typesetter fills the whole image, so one pixel shows the colour passed on.
        QCOMPARE(light->pixelColor(0, 0).rgb(), MathRenderer::textColor(false).rgb());

        // Back in the dark one, still cached; another size or mode is another image.
        MathRenderer::image(u"x^2"_s, 14.7, false, true);
        QCOMPARE(typesetter->calls, 2);
        MathRenderer::image(u"x^2"_s, 17, true, true);
        QCOMPARE(typesetter->calls, 3);
        QCOMPARE(typesetter->styles.last(), MathTypesetter::Style::display);
    }

    // An error is not cached: both requests reach the typesetter, which counts them before it
    // refuses.
    void failingFormulaIsTriedEachTime()
    {
        QVERIFY(!MathRenderer::image(u"\\unknown{x}"_s, 14, false, true).has_value());
        QVERIFY(!MathRenderer::image(u"\\unknown{x}"_s, 14, false, true).has_value());
        QCOMPARE(typesetter->calls, 2);
    }

    void textColours()
    {
        QCOMPARE(MathRenderer::textColor(true).rgb(), qRgb(237, 237, 237));
        QCOMPARE(MathRenderer::textColor(false).rgb(), qRgb(26, 26, 26));
    }

    void cacheIsBounded()
    {
        // A few hundred big images cannot all stay: the oldest are typeset again.
        for (int k = 0; k < 100; ++k)
            QVERIFY(MathRenderer::image(QString::number(k), 400, true, true).has_value());
        // Each image is 800 by 400 pixels at 4 bytes, 1.28 MB, so the hundred need 128 MB
        // together, more than the cache keeps.
        const int afterFill = typesetter->calls;
        MathRenderer::image(u"0"_s, 400, true, true);
        QCOMPARE(typesetter->calls, afterFill + 1);
        // The newest entry has survived the refill, so the count does not move again.
        MathRenderer::image(u"99"_s, 400, true, true);
        QCOMPARE(typesetter->calls, afterFill + 1);
    }

    // The largest formula the application's typesetter draws is kept like any other, at
    // the screen's pixel ratio: this test also runs on a screen of twice the density.
    void theLargestFormulaIsTypesetOnce()
    {
        auto counting = std::make_unique<CountingTexTypesetter>();
        CountingTexTypesetter* tex = counting.get();
        MathRenderer::setTypesetter(std::move(counting));
        // A square grid grows with the font size: the largest size the typesetter still
        // draws, found by halving.
        QString square = u"\\begin{pmatrix}"_s;
        for (int row = 0; row < 20; ++row)
            square += u"x&"_s.repeated(19) + u"x\\\\"_s;
        square += u"\\end{pmatrix}"_s;
        const auto draws = [&](qreal size) {
            // Goes round the counter, so that the search leaves calls at zero for the check at the
            // end.
            const auto result = tex->tex.typeset(square, size, Qt::black, MathTypesetter::Style::display);
            return std::holds_alternative<QImage>(result);
        };
        qreal drawn = 17;
        qreal refused = 4000;
        QVERIFY(draws(drawn) && !draws(refused));
        // drawn stays a size that draws and refused one that does not; each step halves the gap
        // until it is at most 2% of drawn. The first middle is 2008.5.
        while (refused - drawn > drawn / 50) {
            const qreal middle = (drawn + refused) / 2;
            (draws(middle) ? drawn : refused) = middle;
        }

        const auto first = MathRenderer::image(square, drawn, true, false);
        QVERIFY(first.has_value());
        QCOMPARE(first->devicePixelRatio(), TexTypesetter::devicePixelRatio());
        QVERIFY(MathRenderer::image(square, drawn, true, false).has_value());
        QCOMPARE(tex->calls, 1);
    }

    void noTypesetterPutsTheNativeOneBack()
    {
        MathRenderer::setTypesetter(nullptr);
        const auto image = MathRenderer::image(u"\\frac12"_s, 17, true, true);
        QVERIFY(image.has_value());
        QVERIFY(!image->isNull());
        QVERIFY(!MathRenderer::image(u"\\color{red}{x}"_s, 14, false, true).has_value());
    }
};

QM_TEST(RendererTest)
#include "renderer.moc"
