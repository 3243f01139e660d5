#include "TestRegistry.h"

#include "features/chat/InlineDiff.h"
#include "shared/theme/Theme.h"

#include <QImage>
#include <QRegion>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

QColor blend(const QColor& under, const QColor& over, qreal opacity)
{
    const qreal a = over.alphaF() * opacity;
    return QColor::fromRgbF(under.redF() * (1 - a) + over.redF() * a, under.greenF() * (1 - a) + over.greenF() * a,
                            under.blueF() * (1 - a) + over.blueF() * a);
}

bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}

bool sendWheel(QWidget* widget, QPoint angle, Qt::KeyboardModifiers modifiers)
{
    const QPointF at(widget->width() / 2.0, widget->height() - 5.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    event.setAccepted(false);
    QCoreApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

} // namespace

class InlineDiffTest : public QObject {
    Q_OBJECT

private slots:
    // Rows in diff order, each with its band: added green, removed red, unchanged none,
    // the empty last line at full height.
    void rendersRowsWithBands()
    {
        InlineDiff diff(u"src/<b>a</b>.ts"_s, u"a\nb\nc"_s, u"a\nB\nc\n"_s);
        diff.resize(300, diff.sizeHint().height());
        QStringList rows;
        for (const LineDiff::Line& line : diff.lines())
            rows << line.sign + line.text;
        QCOMPARE(rows, (QStringList{u" a"_s, u"+B"_s, u"\u2212b"_s, u" c"_s, u"+"_s}));
        QCOMPARE(diff.sizeHint().height(), diff.rowRect(4).bottom() + 1 + 4);

        const QImage image = diff.grab().toImage();
        const QColor background = Theme::codeBackground.resolve(&diff);
        for (int i = 0; i < rows.size(); ++i) {
            const QRect row = diff.rowRect(i);
            const LineDiff::Line& line = diff.lines().at(i);
            const QColor expected =
                line.sign == u" "_s ? background : blend(background, line.color.resolve(&diff), 0.12);
            // Away from the text, at the top and the bottom of the row.
            for (int y : {row.top() + 1, row.bottom() - 1}) {
                const QColor got = image.pixelColor(diff.width() - 30, y);
                QVERIFY2(near(got, expected), qPrintable(u"row %1 y %2: %3 instead of %4"_s.arg(i).arg(y).arg(
                                                  got.name(), expected.name())));
            }
        }
        // The header is not a band row: raised, above the first row.
        QVERIFY(near(image.pixelColor(diff.width() - 30, diff.headerHeight() / 2), Theme::raised.resolve(&diff)));
    }

    // A paint of part of a tall diff draws there what a paint of the whole draws: the parts
    // between its corners are drawn from rectangles and its corners from shapes cut short.
    void aPartlyExposedDiffPaintsAsTheWhole_data()
    {
        QTest::addColumn<QList<QRect>>("exposed");
        QTest::newRow("top") << QList<QRect>{{0, 0, 300, 200}};
        QTest::newRow("inside a top corner") << QList<QRect>{{0, 0, 40, 9}};
        QTest::newRow("middle") << QList<QRect>{{0, 700, 300, 300}};
        QTest::newRow("across the bottom corners") << QList<QRect>{{0, 1600, 300, 2000}};
        QTest::newRow("top and bottom") << QList<QRect>{{0, 0, 300, 60}, {0, 1850, 300, 2000}};
        QTest::newRow("off the edge") << QList<QRect>{{150, 300, 150, 1000}};
    }

    void aPartlyExposedDiffPaintsAsTheWhole()
    {
        QFETCH(QList<QRect>, exposed);
        QString oldText;
        QString newText;
        for (int i = 0; i < 120; ++i) {
            oldText += u"line %1 stays as it was, long enough to pass the card's right edge\n"_s.arg(i);
            newText += i % 5 == 0 ? u"line %1 changed\n"_s.arg(i) : u"line %1 stays as it was, long enough to pass the card's right edge\n"_s.arg(i);
        }
        InlineDiff diff(u"src/a.txt"_s, oldText, newText);
        diff.resize(300, diff.sizeHint().height());
        QVERIFY(diff.height() > 1500);
        QImage whole(diff.size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::magenta);
        diff.render(&whole);
        QImage part(diff.size(), QImage::Format_ARGB32_Premultiplied);
        part.fill(Qt::magenta);
        QRegion region;
        for (const QRect& r : exposed)
            region += r & diff.rect();
        diff.render(&part, region.boundingRect().topLeft(), region);
        for (int y = 0; y < part.height(); ++y) {
            for (int x = 0; x < part.width(); ++x) {
                const QRgb expected = region.contains(QPoint(x, y)) ? whole.pixel(x, y) : QColor(Qt::magenta).rgb();
                if (part.pixel(x, y) != expected)
                    QFAIL(qPrintable(u"pixel %1,%2 differs"_s.arg(x).arg(y)));
            }
        }
    }

    void bothEmptyShowsHeaderOnly()
    {
        InlineDiff diff(u"a"_s, {}, {});
        QVERIFY(diff.lines().isEmpty());
        QCOMPARE(diff.sizeHint().height(), diff.headerHeight());
    }

    // Shift+wheel and a horizontal wheel move all rows sideways together, up to the end
    // of the widest; a plain vertical wheel is left to the list around the diff.
    void sidewaysScrolling()
    {
        const QString wide = u"x"_s.repeated(400);
        InlineDiff diff(u"a"_s, u"short\n"_s + wide, u"short\n"_s);
        diff.resize(200, diff.sizeHint().height());
        const QImage before = diff.grab().toImage();
        QVERIFY(diff.contentWidth() > 1000);

        QVERIFY(!sendWheel(&diff, QPoint(0, -120), Qt::NoModifier));
        QCOMPARE(diff.horizontalOffset(), 0);
        QVERIFY(sendWheel(&diff, QPoint(0, -120), Qt::ShiftModifier));
        const int offset = diff.horizontalOffset();
        QVERIFY(offset > 0);
        for (int i = 0; i < diff.lines().size(); ++i)
            QCOMPARE(diff.rowRect(i).left(), -offset);
        // The drawn rows moved: the short rows' text is gone from where it was.
        QVERIFY(diff.grab().toImage() != before);

        QVERIFY(sendWheel(&diff, QPoint(120, 0), Qt::NoModifier));
        QVERIFY(diff.horizontalOffset() < offset);
        for (int i = 0; i < 100; ++i)
            sendWheel(&diff, QPoint(-120, 0), Qt::NoModifier);
        QCOMPARE(diff.horizontalOffset(), diff.contentWidth() - diff.width());

        // Rows that fit leave every wheel to the list.
        InlineDiff narrow(u"a"_s, u"a"_s, u"b"_s);
        narrow.resize(400, narrow.sizeHint().height());
        QVERIFY(!sendWheel(&narrow, QPoint(0, -120), Qt::ShiftModifier));
    }

    // What a paint shaped is drawn again by the next paint without shaping: a scroll by a few
    // pixels, a sideways scroll and a repaint of the whole shape nothing new. A new text does.
    void repaintsShapeNothingNew()
    {
        QString oldText;
        QString newText;
        for (int i = 0; i < 200; ++i) {
            oldText += u"line %1 stays\n"_s.arg(i);
            newText += i % 3 == 0 ? u"line %1 changed, with a longer tail than the rest\n"_s.arg(i) : u"line %1 stays\n"_s.arg(i);
        }
        InlineDiff diff(u"src/a.txt"_s, oldText, newText);
        diff.resize(200, diff.sizeHint().height());
        QImage image(diff.size(), QImage::Format_ARGB32_Premultiplied);
        const QRect window(0, 0, diff.width(), 400);
        diff.render(&image, window.topLeft(), window);
        const QImage first = image.copy(window);
        const quint64 shaped = InlineDiff::shapedTexts();
        QVERIFY(shaped > 10);

        for (const int dy : {3, 1, 0}) {
            const QRect scrolled = window.translated(0, dy);
            diff.render(&image, scrolled.topLeft(), scrolled);
        }
        diff.setHorizontalOffset(40);
        diff.render(&image, window.topLeft(), window);
        diff.setHorizontalOffset(0);
        image.fill(Qt::transparent);
        diff.render(&image, window.topLeft(), window);
        QCOMPARE(InlineDiff::shapedTexts(), shaped);
        QCOMPARE(image.copy(window), first);

        // Rows below the first paint are shaped when they come into view, once.
        const QRect below = window.translated(0, 1000);
        diff.render(&image, below.topLeft(), below);
        const quint64 afterBelow = InlineDiff::shapedTexts();
        QVERIFY(afterBelow > shaped);
        diff.render(&image, below.topLeft(), below);
        QCOMPARE(InlineDiff::shapedTexts(), afterBelow);

        diff.setEdit(u"src/a.txt"_s, oldText, newText + u"one more\n"_s);
        diff.render(&image, window.topLeft(), window);
        QVERIFY(InlineDiff::shapedTexts() > afterBelow);
    }

    void editChangesRecompute()
    {
        InlineDiff diff(u"a"_s, u"a"_s, u"b"_s);
        diff.setEdit(u"a"_s, u"a"_s, u"a"_s);
        QCOMPARE(diff.lines().size(), 1);
        QCOMPARE(diff.lines().first().sign, u" "_s);
    }
};

QM_TEST(InlineDiffTest)
#include "inlinediff.moc"
