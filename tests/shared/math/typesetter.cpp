/*
 * Checks the native TeX typesetter at three depths: what MathParser accepts, how
 * TexTypesetter::layout places glyphs and rules in a MathBox, and what image typeset finally
 * draws. Geometry tests lay a formula out through boxOf and compare positions, which are relative
 * to the baseline with y growing downwards, so anything above it is negative. Image tests go
 * through typeset and look at size, colour and bytes. The shared corpus supplies the formulas that
 * must draw and those that must be refused, and a file of digests pins the drawn pixels. The math
 * font has to load first, because the glyph measurements read it without a check.
 */
#include "TestRegistry.h"

#include "MathCorpus.h"

#include "shared/math/MathFont.h"
#include "shared/math/MathParser.h"
#include "shared/math/TexTypesetter.h"

#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using Style = MathTypesetter::Style;

// Meant for formulas that must lay out. A refusal is first logged with its source and reason, then
// std::get throws std::bad_variant_access, so the log line is what names the formula.
MathBox boxOf(const QString& latex, Style style = Style::text)
{
    auto laid = TexTypesetter::layout(latex, style);
    if (const auto* error = std::get_if<MathTypesetter::Error>(&laid))
        qWarning() << latex << error->message;
    return std::get<MathBox>(laid);
}

// The vertical reach of a glyph as placed (y grows downwards).
std::pair<qreal, qreal> inkOf(const MathBox::Glyph& glyph)
{
    // The metrics describe the glyph at full size, so they shrink with the glyph's own scale
    // before being added to its baseline. Ascent is subtracted because up is negative: with y at
    // 0, ascent 500 and scale 0.7 the top is at -350.
    const MathFont::Metrics m = MathFont::instance()->metrics(glyph.glyph);
    return {glyph.y - m.ascent * glyph.scale, glyph.y + m.descent * glyph.scale};
}

// From the top to the bottom of the glyphs standing at the box's left end.
qreal leftmostExtent(const MathBox& box)
{
    // Both start on the baseline, so the extent includes it even when the glyphs lie wholly above
    // or below.
    qreal top = 0, bottom = 0;
    for (const MathBox::Glyph& glyph : box.glyphs) {
        // An exact comparison is enough: the opening delimiter stands at 0, and so do all pieces
        // of one that is stacked from several, while the content starts further right.
        if (glyph.x != 0)
            continue;
        const auto [t, b] = inkOf(glyph);
        top = std::min(top, t);
        bottom = std::max(bottom, b);
    }
    return bottom - top;
}

} // namespace

class TypesetterTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString reason;
        // When this fails Qt Test runs none of the tests, which matters because inkOf dereferences
        // the instance.
        QVERIFY2(MathFont::instance(&reason), qPrintable(reason));
    }

    void corpusInsideTypesets_data()
    {
        QTest::addColumn<QString>("latex");
        const MathCorpus corpus = MathCorpus::load();
        // Without this an empty corpus would leave no rows, and nothing would have been tested.
        QVERIFY(!corpus.inside.isEmpty());
        for (const QString& latex : corpus.inside)
            QTest::newRow(qPrintable(latex)) << latex;
    }
    void corpusInsideTypesets()
    {
        QFETCH(QString, latex);
        TexTypesetter typesetter;
        for (const Style style : {Style::display, Style::text}) {
            const auto result = typesetter.typeset(latex, 17, Qt::black, style);
            const auto* error = std::get_if<MathTypesetter::Error>(&result);
            // The message is read only behind the null test, since error is null when the formula
            // was set.
            QVERIFY2(!error, error ? qPrintable(error->message) : "");
            QVERIFY(!std::get<QImage>(result).isNull());
        }
    }

    void corpusOutsideIsRefused_data()
    {
        QTest::addColumn<QString>("latex");
        const MathCorpus corpus = MathCorpus::load();
        QVERIFY(!corpus.outside.isEmpty());
        for (const QString& latex : corpus.outside)
            QTest::newRow(qPrintable(latex)) << latex;
    }
    // Each formula is tried at an ordinary 17 points, where a small formula does not run into the
    // pixel limit; the refusal is about what the source contains.
    void corpusOutsideIsRefused()
    {
        QFETCH(QString, latex);
        const auto result = TexTypesetter().typeset(latex, 17, Qt::black, Style::display);
        const auto* error = std::get_if<MathTypesetter::Error>(&result);
        QVERIFY2(error, "typeset what it should refuse");
        // A short reason, not a dump of the source.
        QVERIFY(!error->message.isEmpty());
        QVERIFY2(error->message.size() < 80, qPrintable(error->message));
    }

    // Formulas come from agents: whatever their shape, the answer is an image or an error,
    // never a crash, a hang or a huge allocation.
    void hostileFormulasAreRefusedOrSet_data()
    {
        QTest::addColumn<QString>("latex");
        QTest::addColumn<bool>("typesets");
        // The source is 200,001 characters for one visible letter. Handling each brace by a nested
        // call would need 100,000 stack frames, so the nesting has to be cut off early.
        QTest::newRow("deep braces") << u"{"_s.repeated(100000) + u"x"_s + u"}"_s.repeated(100000) << false;
        // No braces here: every command takes the next one as its argument, so the nesting grows
        // without any group being opened.
        QTest::newRow("deep commands") << u"\\sqrt"_s.repeated(100000) + u"x"_s << false;
        QTest::newRow("deep accents") << u"\\hat"_s.repeated(100000) + u"x"_s << false;
        QTest::newRow("tall matrix") << u"\\begin{matrix}"_s + u"x \\\\ "_s.repeated(3000) + u"\\end{matrix}"_s << false;
        // No nesting at all: 40,001 characters in one flat row, refused for length alone.
        QTest::newRow("wide formula") << u"x+"_s.repeated(20000) + u"x"_s << false;
        QString middles = u"x"_s;
        // Each pass wraps the previous formula in another pair with a \middle, thirty levels in
        // the end. A layout that set the content twice per level would do so 2^30, about a
        // billion, times, so this row guards the running time while still expecting an image.
        for (int k = 0; k < 30; ++k)
            middles = u"\\left( %1 \\middle| y \\right)"_s.arg(middles);
        QTest::newRow("nested middles") << middles << true;
    }
    void hostileFormulasAreRefusedOrSet()
    {
        QFETCH(QString, latex);
        QFETCH(bool, typesets);
        const auto result = TexTypesetter().typeset(latex, 17, Qt::black, Style::display);
        // Works in both directions: a row marked false fails if an image comes back, and one
        // marked true fails if an error does.
        QCOMPARE(std::holds_alternative<QImage>(result), typesets);
    }

    // What would take a huge image or long layout is refused with a short reason: by its
    // count of tokens or cells as it is read, before any layout, or by its size in pixels
    // before it is drawn. A long but flat formula still typesets.
    void sizeLimits_data()
    {
        QTest::addColumn<QString>("latex");
        QTest::addColumn<qreal>("fontSize");
        QTest::addColumn<QString>("outcome"); // "read": refused while read, "drawn": refused before drawing
        // One full row and short ones: the grid is 600 by 500 cells though the source is small.
        const QString matrix = u"\\begin{matrix}"_s + u"x&"_s.repeated(599) + u"x"_s + u"\\\\ x"_s.repeated(499)
            + u"\\end{matrix}"_s;
        // The first row has 600 cells and 499 rows of one cell follow. That is 3,221 characters of
        // source, but 300,000 grid cells once short rows are filled up, so a limit on the source
        // length would not catch it.
        QTest::newRow("600 x 500 matrix") << matrix << 17.0 << u"read"_s;
        QString terms;
        for (int k = 1; k <= 2000; ++k)
            terms += (k > 1 ? u"+"_s : QString()) + u"a_{%1}"_s.arg(k);
        QTest::newRow("2,000-term sum") << terms << 17.0 << u"read"_s;
        // 3,999 characters without scripts or groups, the flat counterpart of the sum above. The
        // 300-term row further down has 599 and must still draw.
        QTest::newRow("2,000 plain terms") << u"x+"_s.repeated(1999) + u"x"_s << 17.0 << u"read"_s;
        QString square = u"\\begin{pmatrix}"_s;
        for (int row = 0; row < 20; ++row)
            square += u"x&"_s.repeated(19) + u"x\\\\"_s;
        square += u"\\end{pmatrix}"_s;
        // The same 400 cells as in the next row, so the parser accepts both; the font size alone
        // decides between a refusal and an image.
        QTest::newRow("20 x 20 matrix at 200 points") << square << 200.0 << u"drawn"_s;
        QTest::newRow("20 x 20 matrix at 17 points") << square << 17.0 << u"image"_s;
        QTest::newRow("300 terms in a line") << u"x+"_s.repeated(299) + u"x"_s << 17.0 << u"image"_s;
    }
    void sizeLimits()
    {
        QFETCH(QString, latex);
        QFETCH(qreal, fontSize);
        QFETCH(QString, outcome);
        // Parsed separately because typeset reports both kinds of refusal in the same way. An
        // error here means the source was refused while read; for the outcomes drawn and image the
        // parser must succeed.
        const auto parsed = MathParser::parse(latex);
        const auto* readError = std::get_if<MathParser::Error>(&parsed);
        QCOMPARE(readError != nullptr, outcome == u"read"_s);
        const auto result = TexTypesetter().typeset(latex, fontSize, Qt::black, Style::display);
        const auto* error = std::get_if<MathTypesetter::Error>(&result);
        QCOMPARE(error != nullptr, outcome != u"image"_s);
        if (error) {
            QVERIFY(!error->message.isEmpty());
            QVERIFY2(error->message.size() < 80, qPrintable(error->message));
        } else {
            const QImage& image = std::get<QImage>(result);
            // Widened before multiplying: 50,000 by 50,000 pixels is 2.5 billion, more than an int
            // holds.
            QVERIFY(qint64(image.width()) * image.height() <= TexTypesetter::maxPixels);
        }
    }

    void superscriptSitsAboveAndSubscriptBelow_data()
    {
        QTest::addColumn<QString>("latex");
        QTest::addColumn<int>("direction"); // -1 above the base's baseline, 1 below
        QTest::newRow("letter, superscript") << u"x^2"_s << -1;
        QTest::newRow("letter, subscript") << u"x_2"_s << 1;
        QTest::newRow("group, superscript") << u"{(x)}^2"_s << -1;
        QTest::newRow("operator, limits") << u"\\sum^2"_s << -1;
    }
    void superscriptSitsAboveAndSubscriptBelow()
    {
        QFETCH(QString, latex);
        QFETCH(int, direction);
        const MathBox box = boxOf(latex, Style::display);
        // Relies on the layout adding the base's glyphs before the script's: {(x)}^2 gives the
        // parentheses and x first and the 2 last.
        const MathBox::Glyph& script = box.glyphs.back();
        QVERIFY(script.scale < 1);
        // The margin of one unit keeps a script that merely sits on the baseline, or is off by
        // rounding, from passing.
        QVERIFY(direction < 0 ? script.y < -1 : script.y > 1);
        // A prime is the font's own raised glyph, at the base's size.
        const MathBox primed = boxOf(u"f'"_s);
        QCOMPARE(primed.glyphs.back().scale, 1.0);
        // The lower edge of the ink is still above the baseline, so the prime hangs high although
        // its scale is that of the letter.
        QVERIFY(inkOf(primed.glyphs.back()).second < 0);
        // Both scripts together never touch.
        const MathBox both = boxOf(u"x_{y^2}^{a_b}"_s);
        // Adding a subscript that carries its own superscript must not push the upper script down;
        // one unit is allowed for rounding.
        QVERIFY(both.height > boxOf(u"x^{a_b}"_s).height - 1);
    }

    void fractionCoversBothPartsWithTheRuleBetween_data()
    {
        QTest::addColumn<Style>("style");
        QTest::newRow("display") << Style::display;
        QTest::newRow("text") << Style::text;
    }
    void fractionCoversBothPartsWithTheRuleBetween()
    {
        QFETCH(Style, style);
        const MathBox box = boxOf(u"\\frac{b}{g}"_s, style);
        QCOMPARE(box.rules.size(), size_t(1));
        QCOMPARE(box.glyphs.size(), size_t(2));
        const QRectF rule = box.rules.front();
        // The numerator is laid down before the denominator, so glyph 0 is b and glyph 1 is g.
        const auto [numTop, numBottom] = inkOf(box.glyphs[0]);
        const auto [denTop, denBottom] = inkOf(box.glyphs[1]);
        QVERIFY(numBottom < rule.top());
        QVERIFY(denTop > rule.bottom());
        // Height is counted upwards as a positive number while ink above the baseline is negative,
        // hence the sign: ink reaching -700 needs a height of at least 700. Depth and the lower
        // edge already agree. The small term absorbs floating-point error.
        QVERIFY(-numTop <= box.height + 1e-6);
        QVERIFY(denBottom <= box.depth + 1e-6);
        QVERIFY(rule.width() > 0 && rule.left() >= 0 && rule.right() <= box.width);
    }

    void delimitersGrowWithTheirContent()
    {
        const qreal small = leftmostExtent(boxOf(u"\\left( x \\right)"_s));
        // Two levels of fractions in text style, against a single letter for the small one. The
        // factor 1.3 asks for a clearly larger glyph, not just a rounding difference.
        const qreal tall = leftmostExtent(boxOf(u"\\left( \\frac{\\frac{a}{b}}{\\frac{c}{d}} \\right)"_s));
        const qreal huge = leftmostExtent(boxOf(u"\\left( \\frac{\\frac{\\frac{a}{b}}{c}}{\\frac{\\frac{a}{b}}{c}} \\right)"_s, Style::display));
        QVERIFY2(tall > small * 1.3, qPrintable(u"%1 %2"_s.arg(small).arg(tall)));
        // Past the largest variant the parenthesis is built from pieces.
        QVERIFY2(huge > tall, qPrintable(u"%1 %2"_s.arg(tall).arg(huge)));
        // \middle takes the size of its \left and \right.
        const MathBox set = boxOf(u"\\left\\{ \\frac{a}{b} \\middle| c \\right\\}"_s);
        // Six is the least possible count: the two braces, a, b, the bar and c. The fraction line
        // is a rule and not a glyph, and a delimiter stacked from pieces would only add to the
        // number.
        QVERIFY(set.glyphs.size() >= 6);
    }

    void displayStyleIsLargerThanTextStyle_data()
    {
        QTest::addColumn<QString>("latex");
        QTest::newRow("sum") << u"\\sum_{i=1}^n i"_s;
        QTest::newRow("fraction") << u"\\frac{a}{b}"_s;
        QTest::newRow("integral") << u"\\int_0^1 f"_s;
    }
    void displayStyleIsLargerThanTextStyle()
    {
        QFETCH(QString, latex);
        const MathBox display = boxOf(latex, Style::display);
        const MathBox text = boxOf(latex, Style::text);
        // Height and depth are added because the extra size may go to either side of the baseline;
        // limits of a sum, for instance, go above and below.
        QVERIFY(display.height + display.depth > text.height + text.depth);
    }

    void matrixHasAsManyColumnsAsItsWidestRow()
    {
        const auto parsed = MathParser::parse(u"\\begin{pmatrix} a & b & c \\\\ d \\\\ e & f \\end{pmatrix}"_s);
        const MathList& list = std::get<MathList>(parsed);
        // The whole matrix is one atom of the list; its cells are held by row, three here, and the
        // column count comes from the first row, the longest.
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(list.front().columns.size(), size_t(3));
        QCOMPARE(list.front().cells.size(), size_t(3));
        // Short rows leave their last columns empty; the widest row sets the width.
        const qreal ragged = boxOf(u"\\begin{matrix} a & b & c \\\\ d \\end{matrix}"_s).width;
        // Leaving cells out and writing them empty must lay out alike, so the comparison is exact.
        QCOMPARE(ragged, boxOf(u"\\begin{matrix} a & b & c \\\\ d & & \\end{matrix}"_s).width);
        QVERIFY(ragged > boxOf(u"\\begin{matrix} a & b \\\\ d \\end{matrix}"_s).width);
        // Rows stack downwards: the second row's baseline is below the first's.
        const MathBox column = boxOf(u"\\begin{matrix} a \\\\ b \\end{matrix}"_s);
        QVERIFY(column.glyphs[1].y > column.glyphs[0].y);
    }

    void spacingFollowsTheAtomClasses()
    {
        // a+b has medium spaces around the binary plus, +b none (it is a unary sign).
        const qreal ab = boxOf(u"a+b"_s).width;
        // Braces make an ordinary atom of the plus. The glyphs stay the same, so the two widths
        // differ by the spacing alone.
        const qreal together = boxOf(u"a{+}b"_s).width;
        QVERIFY(ab > together);
        QVERIFY(boxOf(u"a=b"_s).width > boxOf(u"a{=}b"_s).width);
        // No spaces around relations in script style.
        const MathBox inScript = boxOf(u"x^{a=b}"_s);
        const MathBox tight = boxOf(u"x^{a{=}b}"_s);
        // Equal to the last digit: in a script the relation's space is not reduced but left out,
        // which makes the braces around the sign irrelevant.
        QCOMPARE(inScript.width, tight.width);
    }

    void imageIsTheBoxInTheColourOnly_data()
    {
        QTest::addColumn<QString>("latex");
        QTest::addColumn<QColor>("color");
        QTest::newRow("dark grey") << u"\\frac{a}{b} + \\sqrt{x^2}"_s << QColor(26, 26, 26);
        QTest::newRow("light grey") << u"\\left( \\sum_{i} \\hat{x}_i \\right)"_s << QColor(237, 237, 237);
        QTest::newRow("colour") << u"\\mathbb{R}^n"_s << QColor(200, 30, 90);
    }
    void imageIsTheBoxInTheColourOnly()
    {
        QFETCH(QString, latex);
        QFETCH(QColor, color);
        const MathBox box = boxOf(latex, Style::display);
        const auto result = TexTypesetter().typeset(latex, 40, color, Style::display);
        const QImage image = std::get<QImage>(result);

        const qreal dpr = QGuiApplication::primaryScreen()->devicePixelRatio();
        QCOMPARE(image.devicePixelRatio(), dpr);
        // Turns box units into device pixels, first to points at size 40 and then by the screen's
        // ratio.
        const qreal pixels = TexTypesetter::unitScale(40) * dpr;
        // Rounds up so that the last partly covered column fits. The small term is taken off
        // first: a product of 120.0000000001, meant to be 120, would otherwise cost a 121st
        // column.
        QCOMPARE(image.width(), int(std::ceil(box.width * pixels - 1e-6)));
        QCOMPARE(image.height(), int(std::ceil((box.height + box.depth) * pixels - 1e-6)));

        int solid = 0, partial = 0, clear = 0;
        // This format keeps colour apart from alpha. In a premultiplied one a half-covered edge
        // pixel would hold about half of each channel and could not be compared with the full
        // colour.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y) {
            for (int x = 0; x < argb.width(); ++x) {
                const QRgb p = argb.pixel(x, y);
                // A fully transparent pixel has no colour to check.
                if (qAlpha(p) == 0) {
                    ++clear;
                    continue;
                }
                QCOMPARE(p & 0xffffff, color.rgb() & 0xffffff);
                // Partial pixels are the antialiased edges; requiring all three kinds below rules
                // out an empty, a solid or an unsmoothed image.
                ++(qAlpha(p) == 255 ? solid : partial);
            }
        }
        QVERIFY(solid > 0 && partial > 0 && clear > 0);
        // The ink reaches the top and the bottom: no margins.
        auto inkedRow = [&](int y) {
            for (int x = 0; x < argb.width(); ++x) {
                if (qAlpha(argb.pixel(x, y)) > 0)
                    return true;
            }
            return false;
        };
        QVERIFY(inkedRow(0));
        QVERIFY(inkedRow(argb.height() - 1));
    }

    void sameInputGivesByteEqualImages()
    {
        const MathCorpus corpus = MathCorpus::load();
        // Two objects run the same list, each reused from formula to formula, so a result that
        // depends on the instance would show up as a difference.
        TexTypesetter first;
        TexTypesetter second;
        for (const QString& latex : corpus.inside) {
            const QImage a = std::get<QImage>(first.typeset(latex, 13.65, QColor(237, 237, 237), Style::text));
            const QImage b = std::get<QImage>(second.typeset(latex, 13.65, QColor(237, 237, 237), Style::text));
            QVERIFY2(a.size() == b.size() && a == b, qPrintable(latex));
            // Stricter than comparing the images, which looks at pixels: sizeInBytes also spans
            // any padding at the ends of the scan lines, and the digests below hash exactly these
            // bytes.
            const QByteArray bytesA(reinterpret_cast<const char*>(a.constBits()), a.sizeInBytes());
            const QByteArray bytesB(reinterpret_cast<const char*>(b.constBits()), b.sizeInBytes());
            QVERIFY2(bytesA == bytesB, qPrintable(latex));
        }
    }

    // Limits on size must not change a pixel of what was drawn before them: every corpus
    // formula's image against its recorded digest, in both styles.
    void corpusImagesAreUnchanged()
    {
        // At a higher ratio the images have more pixels, so no digest could match.
        if (TexTypesetter::devicePixelRatio() != 1.0)
            QSKIP("the digests were recorded at a device pixel ratio of 1");
        QFile file(QString::fromUtf8(QUILLMERE_FIXTURES) + u"/math/corpus-images.txt"_s);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QHash<QString, QByteArray> recorded;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // Split at the first space only, since what follows is the style letter, another space
            // and the formula, which may contain more. The empty piece after the final line break
            // has no space and is dropped.
            const qsizetype space = line.indexOf(' ');
            if (space > 0)
                recorded.insert(QString::fromUtf8(line.mid(space + 1)), line.left(space));
        }
        TexTypesetter typesetter;
        QStringList changed;
        for (const QString& latex : MathCorpus::load().inside) {
            for (const Style style : {Style::display, Style::text}) {
                const bool display = style == Style::display;
                const QImage image = std::get<QImage>(
                    typesetter.typeset(latex, display ? 17 : 13.65, display ? QColor(26, 26, 26) : QColor(237, 237, 237), style));
                QCryptographicHash hash(QCryptographicHash::Sha256);
                // The size goes into the hash because the bytes do not show the shape: 2 by 8 and
                // 4 by 4 pixels are both 64 bytes at 4 bytes each.
                hash.addData(QByteArray::number(image.width()) + 'x' + QByteArray::number(image.height()));
                hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
                const QString key = (display ? u"D "_s : u"T "_s) + latex;
                // The first 32 of the 64 hex digits, the length the recorded digests are compared
                // at.
                const QByteArray digest = hash.result().toHex().left(32);
                // A formula missing from the file yields an empty array here, which never equals a
                // digest, so new corpus entries are reported too.
                if (recorded.value(key) != digest)
                    changed.append(QString::fromLatin1(digest) + u' ' + key);
            }
        }
        // The lines as the fixture holds them, for a change that is meant.
        for (const QString& line : std::as_const(changed))
            qWarning().noquote() << line;
        QVERIFY2(changed.isEmpty(), qPrintable(u"%1 images changed or unrecorded"_s.arg(changed.size())));
    }

    void sizeIsInPointsAsLogicalPixels()
    {
        const QImage small = std::get<QImage>(TexTypesetter().typeset(u"x"_s, 10, Qt::black, Style::text));
        const QImage large = std::get<QImage>(TexTypesetter().typeset(u"x"_s, 20, Qt::black, Style::text));
        // Heights are rounded up to whole pixels, and doubling doubles the rounding: at a ratio of
        // 1, true heights of 4.4 and 8.8 become 5 and 9, one off from exactly twice.
        QVERIFY(std::abs(large.deviceIndependentSize().height() - 2 * small.deviceIndependentSize().height()) <= 1.0);
        // An x of a 20-point font is about half an em high.
        QVERIFY(large.deviceIndependentSize().height() > 7 && large.deviceIndependentSize().height() < 13);
    }
};

QM_TEST(TypesetterTest)
#include "typesetter.moc"
