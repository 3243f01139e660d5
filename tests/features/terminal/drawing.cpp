#include "TestRegistry.h"

#include "features/terminal/TerminalShapes.h"
#include "features/terminal/TerminalView.h"
#include "shared/theme/Fonts.h"

#include <QImage>
#include <QGlyphRun>
#include <QTextLayout>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The view drawn at a pixel ratio, white on black.
struct Drawn {
    Drawn(qreal fontSize, qreal ratio, const QString& text)
        : ratio(ratio)
    {
        view.resize(360, 200);
        view.setTerminalFont(Fonts::mono(fontSize));
        view.setColors(Qt::white, Qt::black, Qt::cyan, QColor(0, 255, 255, 77));
        view.screen().write(text.toUtf8());
        // The cursor out of the way, below everything checked.
        view.screen().write("\x1b[9;1H");
        image = QImage(view.size() * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        view.render(&image);
    }

    // A cell in the image's own pixels.
    QRect cell(int row, int col) const
    {
        const QRectF r = view.cellRect(row, col);
        const QPoint from(int(std::lround(r.left() * ratio)), int(std::lround(r.top() * ratio)));
        const QPoint to(int(std::lround(r.right() * ratio)), int(std::lround(r.bottom() * ratio)));
        return QRect(from, to - QPoint(1, 1));
    }

    bool ink(int x, int y) const { return qGray(image.pixel(x, y)) > 96; }

    int inkIn(const QRect& area) const
    {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                count += ink(x, y) ? 1 : 0;
        }
        return count;
    }

    // The rows with ink in one column of pixels, between two heights.
    QList<int> inkRows(int x, int top, int bottom) const
    {
        QList<int> rows;
        for (int y = top; y <= bottom; ++y) {
            if (ink(x, y))
                rows.append(y);
        }
        return rows;
    }

    QList<int> inkColumns(int y, int left, int right) const
    {
        QList<int> columns;
        for (int x = left; x <= right; ++x) {
            if (ink(x, y))
                columns.append(x);
        }
        return columns;
    }

    qreal ratio;
    TerminalView view;
    QImage image;
};

// Whether some family of the font, or one the system falls back to, has a glyph for each
// character (glyph 0 is the empty box a font draws for what it lacks).
bool hasGlyphs(const QFont& font, const QString& text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        if (run.glyphIndexes().contains(0))
            return false;
    }
    return true;
}

const QString box = u"┌─┐\r\n│ │\r\n└─┘"_s;

} // namespace

class TerminalDrawingTest : public QObject {
    Q_OBJECT

private slots:
    void boxLinesJoin_data()
    {
        QTest::addColumn<qreal>("fontSize");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("12.5 px") << 12.5 << 1.0;
        QTest::newRow("17 px") << 17.0 << 1.0;
        QTest::newRow("12.5 px at twice the pixels") << 12.5 << 2.0;
        QTest::newRow("13 px at one and a half") << 13.0 << 1.5;
    }

    // The edges are straight lines through the middle of their cells (not above them) that
    // meet the sides: every column of pixels from the left side's stroke to the right side's
    // has ink on the top and bottom lines, and every row from the top line to the bottom
    // one has ink on both sides.
    void boxLinesJoin()
    {
        QFETCH(qreal, fontSize);
        QFETCH(qreal, ratio);
        const Drawn drawn(fontSize, ratio, box);
        const auto contains = [](const QList<int>& all, const QList<int>& part) {
            for (const int v : part) {
                if (!all.contains(v))
                    return false;
            }
            return true;
        };
        const QRect middle = drawn.cell(1, 1);
        const QList<int> sides = drawn.inkColumns(middle.center().y(), drawn.cell(1, 0).left(), drawn.cell(1, 2).right());
        const QList<int> edges = drawn.inkRows(middle.center().x(), drawn.cell(0, 1).top(), drawn.cell(2, 1).bottom());
        QVERIFY2(sides.size() >= 2 && edges.size() >= 2, "no box");
        QCOMPARE(drawn.inkIn(middle), 0);
        for (const int row : {0, 2}) {
            const QRect cell = drawn.cell(row, 1);
            const QList<int> line = drawn.inkRows(cell.center().x(), cell.top(), cell.bottom());
            QVERIFY(!line.isEmpty());
            QVERIFY(qAbs(line.first() - cell.center().y()) <= cell.height() / 4);
            for (int x = sides.first(); x <= sides.last(); ++x)
                QVERIFY2(contains(drawn.inkRows(x, cell.top(), cell.bottom()), line), qPrintable(u"gap at x %1"_s.arg(x)));
        }
        for (const int col : {0, 2}) {
            const QRect cell = drawn.cell(1, col);
            const QList<int> line = drawn.inkColumns(cell.center().y(), cell.left(), cell.right());
            QVERIFY(!line.isEmpty());
            QVERIFY(qAbs(line.first() - cell.center().x()) <= cell.width() / 4);
            for (int y = edges.first(); y <= edges.last(); ++y)
                QVERIFY2(contains(drawn.inkColumns(y, cell.left(), cell.right()), line), qPrintable(u"gap at y %1"_s.arg(y)));
        }
    }

    // Full blocks side by side and one above the other leave no seam; half blocks fill their
    // half exactly.
    void blocksFillTheirCells_data() { boxLinesJoin_data(); }

    void blocksFillTheirCells()
    {
        QFETCH(qreal, fontSize);
        QFETCH(qreal, ratio);
        const Drawn drawn(fontSize, ratio, u"███\r\n███\r\n▀▄"_s);
        const QRect blocks = drawn.cell(0, 0).united(drawn.cell(1, 2));
        QCOMPARE(drawn.inkIn(blocks), blocks.width() * blocks.height());
        const QRect upper = drawn.cell(2, 0);
        const QRect lower = drawn.cell(2, 1);
        const int half = upper.height() / 2;
        QVERIFY(qAbs(drawn.inkIn(upper) - half * upper.width()) <= upper.width());
        QVERIFY(drawn.ink(upper.left(), upper.top()) && !drawn.ink(upper.left(), upper.bottom()));
        QVERIFY(!drawn.ink(lower.left(), lower.top()) && drawn.ink(lower.right(), lower.bottom()));
    }

    // Symbols the agents print (often from a fallback font of another size) and a spinner's
    // braille frame each draw inside their own cell, and what follows them stays on the grid.
    void symbolsStayInTheirCells_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::newRow("record button") << u"\u23FA"_s;
        QTest::newRow("six-pointed asterisk") << u"\u273B"_s;
        QTest::newRow("bottom left corner bracket") << u"\u23BF"_s;
        QTest::newRow("braille spinner frame") << u"\u280B"_s;
        QTest::newRow("play") << u"\u23F5"_s;
        QTest::newRow("place of interest") << u"\u2318"_s;
    }

    void symbolsStayInTheirCells()
    {
        QFETCH(QString, symbol);
        const Drawn drawn(12.5, 1.0, u"\r\n "_s + symbol + u" ABCDEFGH\r\n   ABCDEFGH"_s);
        QVERIFY(TerminalShapes::drawn(symbol[0].unicode()) || hasGlyphs(drawn.view.terminalFont(), symbol));
        QVERIFY(drawn.inkIn(drawn.cell(1, 1)) > 0);
        for (const auto& [row, col] : {std::pair{1, 0}, {1, 2}, {0, 1}, {2, 1}, {0, 0}, {0, 2}})
            QVERIFY2(drawn.inkIn(drawn.cell(row, col)) == 0, qPrintable(u"ink in %1,%2"_s.arg(row).arg(col)));
        const QRect after = drawn.cell(1, 3).united(drawn.cell(1, 10));
        QCOMPARE(drawn.image.copy(after), drawn.image.copy(after.translated(0, drawn.cell(2, 3).top() - after.top())));
    }
};

QM_TEST(TerminalDrawingTest)
#include "drawing.moc"
