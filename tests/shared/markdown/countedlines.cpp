#include "TestRegistry.h"

#include "shared/markdown/RichTextLabel.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"
#include "shared/theme/ThemedFormat.h"

#include <QImage>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QTest>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

// Two wrapping labels of the same plain text: one counts its lines, the other lays them out.
struct Pair {
    RichTextLabel counted;
    RichTextLabel laidOut;

    Pair(const QString& text, qreal pixels)
    {
        QTextCharFormat format;
        format.setFont(Fonts::mono(pixels));
        format.setForeground(Qt::white);
        for (RichTextLabel* label : {&counted, &laidOut}) {
            label->setFont(Fonts::mono(pixels));
            label->setContentsMargins(8, 8, 8, 8);
        }
        counted.setCountedPlainText(text, format);
        laidOut.setPlainText(text, format);
    }

    bool countedStill() const { return counted.document()->pageSize().isNull(); }
};

// Every width from a few dozen characters' down to ten, where the lines of `text` break at
// each, against a label that lays the text out afresh at that width (a label keeps a layout
// for widths it breaks alike at). Narrower widths are left to the layout, and so may be one
// where a character's ink past the line's end or a tab widens it: once laid out, the label
// is the layout. Unless `mayLayOut`, counting must last down to 200 pixels.
QString heightsDiffer(const QString& text, qreal pixels, bool mayLayOut = false)
{
    Pair pair(text, pixels);
    for (int width = 420; width >= 80; width -= 3) {
        const int counted = pair.counted.heightForWidth(width);
        if (!pair.countedStill()) {
            if (mayLayOut || width < 200)
                return {};
            return u"the counted label was laid out at width %1"_s.arg(width);
        }
        const int laidOut = Pair(text, pixels).laidOut.heightForWidth(width);
        if (counted != laidOut)
            return u"at width %1: counted %2, laid out %3"_s.arg(width).arg(counted).arg(laidOut);
    }
    return {};
}

QImage painted(RichTextLabel& label, const QRect& exposed)
{
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    label.render(&image, exposed.topLeft(), QRegion(exposed));
    return image;
}

} // namespace

class CountedLinesTest : public QObject {
    Q_OBJECT

private slots:
    // The height a counted label answers is the one the same text laid out has, at every
    // width: words taken while they fit, a word longer than the line broken anywhere, spaces
    // hanging past the end, the places the line-break rules allow and forbid inside a word,
    // and paragraphs that cannot be counted laid out on their own among counted ones.
    void countedHeightIsTheLaidOutHeight_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("words") << u"the quick brown fox jumps over the lazy dog and keeps going past the edge"_s;
        QTest::newRow("one long word") << u"abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz"_s;
        QTest::newRow("long word after a short one") << u"a abcdefghijklmnopqrstuvwxyzabcdefghijklmnop b"_s;
        QTest::newRow("leading spaces") << u"        indented words that wrap under the indent when narrow"_s;
        QTest::newRow("trailing and inner runs") << u"a    b     c      d       e        f         g   \nx   "_s;
        QTest::newRow("a run of spaces wider than the line") << (u"start"_s + QString(80, u' ') + u"end of it"_s);
        QTest::newRow("breaks inside words") << u"src/core/parser.cpp:12: self-contained (see a-b-c) path/to/file 3.14-2 x--y"_s;
        QTest::newRow("punctuation that holds") << u"foo(bar, baz); \"quoted\" 'single' [a] {b} <c> 100% 50%% a%b"_s;
        QTest::newRow("ligature pairs") << u"a->b => c != d == e <= f >= g // h -- i :: j || k && l ... m"_s;
        QTest::newRow("symbols and accents") << u"✓ test 1 passed ✗ test 2 failed — déjà vu, naïve café → done • ok"_s;
        QTest::newRow("empty paragraphs and a last newline") << u"\n\nfirst\n\n\nlast line that is long enough to wrap\n"_s;
        QTest::newRow("tab among counted lines") << u"counted line one\n\tindented by a tab, laid out\ncounted again and long enough to wrap"_s;
        QTest::newRow("escape left by a cut") << u"done in 3 ms\n\x1b[32"_s;
        QTest::newRow("emoji") << u"plain words\nan emoji 🙂 from another font, taller perhaps\nplain again"_s;
        QTest::newRow("right to left") << u"plain words\nשלום עולם mixed with words\nplain again"_s;
        QTest::newRow("combining mark") << u"e\u0301 combined with a mark, laid out on its own line"_s;
        QTest::newRow("wide script") << u"漢字と仮名 mixed with latin words here"_s;
    }

    void countedHeightIsTheLaidOutHeight()
    {
        QFETCH(QString, text);
        for (const qreal pixels : {11.5, 12.0, 13.0}) {
            const QString differ = heightsDiffer(text, pixels);
            QVERIFY2(differ.isEmpty(), qPrintable(u"%1 px: "_s.arg(pixels) + differ));
        }
    }

    // Random lines of what command output is made of, each at many widths.
    void randomOutputIsCountedAsLaidOut()
    {
        const QStringList pieces{u"a"_s, u"word"_s, u"x"_s, u" "_s, u"  "_s, u"-"_s, u"/"_s, u"("_s, u")"_s,
                                 u"%"_s, u"."_s, u","_s, u":"_s, u"="_s, u">"_s, u"0"_s, u"42"_s, u"✓"_s,
                                 u"é"_s, u"\""_s, u"?"_s, u"!"_s, u"_"_s, u"longerwordthanmost"_s, u"—"_s, u"→"_s, u"…"_s, u"ß"_s, u"Ж"_s, u"--x"_s, u"http://example.com/a?b=c"_s};
        QRandomGenerator random(58);
        for (int i = 0; i < 40; ++i) {
            QString text;
            const int lines = 1 + random.bounded(4);
            for (int l = 0; l < lines; ++l) {
                if (l > 0)
                    text += u'\n';
                const int length = random.bounded(40);
                for (int k = 0; k < length; ++k)
                    text += pieces.at(random.bounded(int(pieces.size())));
            }
            const QString differ = heightsDiffer(text, 11.5, true);
            QVERIFY2(differ.isEmpty(), qPrintable(u"\"%1\": "_s.arg(text) + differ));
        }
    }

    // A counted label shapes only what it paints, and paints there what the laid-out label
    // paints: the top, a strip in the middle, one across a paragraph laid out on its own,
    // and the end.
    void aCountedPaintIsTheLaidOutPaint()
    {
        QString text;
        for (int i = 1; i <= 120; ++i)
            text += u"✓ test %1 passed in %2 ms (suite core/parser)\n"_s.arg(i).arg(i * 3 % 97);
        text += u"\ta line with a tab\n"_s;
        for (int i = 1; i <= 40; ++i)
            text += u"line %1 of the tail, long enough to wrap once at the narrow width\n"_s.arg(i);
        for (const int width : {260, 400}) {
            Pair pair(text, 11.5);
            for (RichTextLabel* label : {&pair.counted, &pair.laidOut})
                label->resize(width, label->heightForWidth(width));
            QCOMPARE(pair.counted.height(), pair.laidOut.height());
            const int h = pair.counted.height();
            const QList<QRect> strips{{0, 0, width, 240}, {0, h / 2 - 37, width, 120}, {0, h - 700, width, 200},
                                      {0, h - 200, width, 200}};
            for (const QRect& strip : strips) {
                QCOMPARE(painted(pair.counted, strip), painted(pair.laidOut, strip));
                QVERIFY(pair.countedStill());
            }
        }
    }

    // A change of appearance colours what a counted paint laid out before it, as it colours
    // the whole layout.
    void aCountedPaintFollowsTheAppearance()
    {
        const AppearanceMode before = Appearance::shared().mode();
        Appearance::shared().setMode(AppearanceMode::dark);
        QString text;
        for (int i = 1; i <= 60; ++i)
            text += u"line %1 of a command's output\n"_s.arg(i);
        RichTextLabel counted;
        RichTextLabel laidOut;
        for (RichTextLabel* label : {&counted, &laidOut}) {
            label->setFont(Fonts::mono(11.5));
            QTextCharFormat format;
            format.setFont(Fonts::mono(11.5));
            ThemedFormat::setForeground(format, Theme::subtle, label);
            if (label == &counted)
                label->setCountedPlainText(text, format);
            else
                label->setPlainText(text, format);
            label->resize(300, label->heightForWidth(300));
        }
        const QRect strip(0, 100, 300, 240);
        const QImage dark = painted(counted, strip);
        Appearance::shared().setMode(AppearanceMode::light);
        const QImage light = painted(counted, strip);
        Appearance::shared().setMode(before);
        QVERIFY(light != dark);
        QVERIFY(counted.document()->pageSize().isNull());
        Appearance::shared().setMode(AppearanceMode::light);
        QCOMPARE(light, painted(laidOut, strip));
        Appearance::shared().setMode(before);
    }

    // A pointer passing over counted text lays nothing out; what needs the whole layout gets
    // it: a selection is painted over it, and a position in the text is found in it.
    void aSelectionLaysTheWholeTextOut()
    {
        const QString text = u"first line of output\nsecond line of output\nthird"_s;
        Pair pair(text, 11.5);
        pair.counted.resize(200, pair.counted.heightForWidth(200));
        QMouseEvent move(QEvent::MouseMove, QPointF(30, 12), pair.counted.mapToGlobal(QPointF(30, 12)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&pair.counted, &move);
        QVERIFY(pair.countedStill());
        QCOMPARE(pair.counted.cursor().shape(), Qt::IBeamCursor);
        for (RichTextLabel* label : {&pair.counted, &pair.laidOut}) {
            label->resize(200, label->heightForWidth(200));
            label->select(6, 30);
        }
        const QRect all(QPoint(), pair.counted.size());
        QCOMPARE(painted(pair.counted, all), painted(pair.laidOut, all));
        QVERIFY(!pair.countedStill());
        QCOMPARE(pair.counted.selectedText(), u"line of output\nsecond li"_s);
        QCOMPARE(pair.counted.pointForPosition(30), pair.laidOut.pointForPosition(30));
    }
};

QM_TEST(CountedLinesTest)
#include "countedlines.moc"
