/*
 * Draws box lines, block elements and braille dots as filled rectangles and antialiased paths. The
 * public entry snaps the cell's edges to whole device pixels, derives the stroke widths from the
 * cell's width, and sends the character to the line, block or braille routine by its code range.
 * Straight lines are looked up in a table of four packed arm weights, and each arm is then drawn
 * from its edge to the middle. Geometry is worked out in device pixels and turned back into
 * painter coordinates only at the moment of drawing. Callers must check `drawn()` first, because
 * the table lookups do no range checks.
 */
#include "features/terminal/TerminalShapes.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

namespace {

// The values are stored in two bits each, so they must stay within 0 to 3, and `none` must stay 0
// for an absent arm to pack to nothing.
enum Weight : int { none, light, heavy, doubled };

// The lines of U+2500 to U+257F as their four arms: left, right, up, down, two bits each.
constexpr quint8 arms(int left, int right, int up, int down)
{
    // For ┍, arms(0, H, 0, L) gives 2 << 2 | 1 << 6 = 72, and `weightOf` for the right arm reads
    // it back as (72 >> 2) & 3 = 2, heavy.
    return quint8(left | right << 2 | up << 4 | down << 6);
}

constexpr int L = light;
constexpr int H = heavy;
constexpr int D = doubled;

// Indexed by the character minus 0x2500, so the order is the order of the code points. The entries
// from ╭ to ╳ are not read, since `drawLine` sends those characters elsewhere before the lookup;
// they only keep the later ones in place.
constexpr std::array<quint8, 0x80> lineArms = {
    arms(L, L, 0, 0), arms(H, H, 0, 0), arms(0, 0, L, L), arms(0, 0, H, H), // ─━│┃
    arms(L, L, 0, 0), arms(H, H, 0, 0), arms(0, 0, L, L), arms(0, 0, H, H), // ┄┅┆┇
    arms(L, L, 0, 0), arms(H, H, 0, 0), arms(0, 0, L, L), arms(0, 0, H, H), // ┈┉┊┋
    arms(0, L, 0, L), arms(0, H, 0, L), arms(0, L, 0, H), arms(0, H, 0, H), // ┌┍┎┏
    arms(L, 0, 0, L), arms(H, 0, 0, L), arms(L, 0, 0, H), arms(H, 0, 0, H), // ┐┑┒┓
    arms(0, L, L, 0), arms(0, H, L, 0), arms(0, L, H, 0), arms(0, H, H, 0), // └┕┖┗
    arms(L, 0, L, 0), arms(H, 0, L, 0), arms(L, 0, H, 0), arms(H, 0, H, 0), // ┘┙┚┛
    arms(0, L, L, L), arms(0, H, L, L), arms(0, L, H, L), arms(0, L, L, H), // ├┝┞┟
    arms(0, L, H, H), arms(0, H, H, L), arms(0, H, L, H), arms(0, H, H, H), // ┠┡┢┣
    arms(L, 0, L, L), arms(H, 0, L, L), arms(L, 0, H, L), arms(L, 0, L, H), // ┤┥┦┧
    arms(L, 0, H, H), arms(H, 0, H, L), arms(H, 0, L, H), arms(H, 0, H, H), // ┨┩┪┫
    arms(L, L, 0, L), arms(H, L, 0, L), arms(L, H, 0, L), arms(H, H, 0, L), // ┬┭┮┯
    arms(L, L, 0, H), arms(H, L, 0, H), arms(L, H, 0, H), arms(H, H, 0, H), // ┰┱┲┳
    arms(L, L, L, 0), arms(H, L, L, 0), arms(L, H, L, 0), arms(H, H, L, 0), // ┴┵┶┷
    arms(L, L, H, 0), arms(H, L, H, 0), arms(L, H, H, 0), arms(H, H, H, 0), // ┸┹┺┻
    arms(L, L, L, L), arms(H, L, L, L), arms(L, H, L, L), arms(H, H, L, L), // ┼┽┾┿
    arms(L, L, H, L), arms(L, L, L, H), arms(L, L, H, H), arms(H, L, H, L), // ╀╁╂╃
    arms(L, H, H, L), arms(H, L, L, H), arms(L, H, L, H), arms(H, H, H, L), // ╄╅╆╇
    arms(H, H, L, H), arms(H, L, H, H), arms(L, H, H, H), arms(H, H, H, H), // ╈╉╊╋
    arms(L, L, 0, 0), arms(H, H, 0, 0), arms(0, 0, L, L), arms(0, 0, H, H), // ╌╍╎╏
    arms(D, D, 0, 0), arms(0, 0, D, D), arms(0, D, 0, L), arms(0, L, 0, D), // ═║╒╓
    arms(0, D, 0, D), arms(D, 0, 0, L), arms(L, 0, 0, D), arms(D, 0, 0, D), // ╔╕╖╗
    arms(0, D, L, 0), arms(0, L, D, 0), arms(0, D, D, 0), arms(D, 0, L, 0), // ╘╙╚╛
    arms(L, 0, D, 0), arms(D, 0, D, 0), arms(0, D, L, L), arms(0, L, D, D), // ╜╝╞╟
    arms(0, D, D, D), arms(D, 0, L, L), arms(L, 0, D, D), arms(D, 0, D, D), // ╠╡╢╣
    arms(D, D, 0, L), arms(L, L, 0, D), arms(D, D, 0, D), arms(D, D, L, 0), // ╤╥╦╧
    arms(L, L, D, 0), arms(D, D, D, 0), arms(D, D, L, L), arms(L, L, D, D), // ╨╩╪╫
    arms(D, D, D, D), arms(0, L, 0, L), arms(L, 0, 0, L), arms(L, 0, L, 0), // ╬╭╮╯
    arms(0, L, L, 0), 0, 0, 0,                                              // ╰╱╲╳
    arms(L, 0, 0, 0), arms(0, 0, L, 0), arms(0, L, 0, 0), arms(0, 0, 0, L), // ╴╵╶╷
    arms(H, 0, 0, 0), arms(0, 0, H, 0), arms(0, H, 0, 0), arms(0, 0, 0, H), // ╸╹╺╻
    arms(L, H, 0, 0), arms(0, 0, L, H), arms(H, L, 0, 0), arms(0, 0, H, L), // ╼╽╾╿
};

// Half-open intervals of device pixels.
struct Span {
    // `lo` is the first pixel covered and `hi` the first one after it, so two spans that share a
    // bound touch without overlapping.
    int lo;
    int hi;
};

// The cell on the device's pixel grid, and the strokes of its lines.
struct Cell {
    // A reference, so a copied Cell still draws with the same painter.
    QPainter& painter;
    QColor color;
    // Device pixels from the painter's coordinates: ratio * v + offset.
    qreal ratio;
    // The painter's translation in device pixels. `at` subtracts it before dividing by the ratio,
    // which undoes the mapping made in `TerminalShapes::draw`.
    QPointF offset;
    int x0, x1, y0, y1;
    int thin;  // a light line
    int thick; // a heavy one
    int gap;   // the distance of a double line's strokes from its middle

    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    int cx() const { return x0 + width() / 2; }
    int cy() const { return y0 + height() / 2; }
    // A double line gets the thin width here, which is the width of each of its two strokes.
    int thickness(int weight) const { return weight == heavy ? thick : thin; }

    QPointF at(qreal x, qreal y) const { return {(x - offset.x()) / ratio, (y - offset.y()) / ratio}; }

    void fill(int left, int top, int right, int bottom) const
    {
        // Rounding in a small cell can leave a piece with no width or height; such a piece is
        // skipped.
        if (right > left && bottom > top)
            painter.fillRect(QRectF(at(left, top), at(right, bottom)), color);
    }
};

// An odd thickness is centred on the pixel `centre`: 10 and 3 give 9 to 12. An even one has its
// extra pixel on the lower side: 10 and 2 give 9 to 11.
Span span(int centre, int thickness) { return {centre - thickness / 2, centre - thickness / 2 + thickness}; }

int weightOf(quint8 packed, int arm) { return (packed >> (arm * 2)) & 3; }

// The values are the positions of the bit pairs packed by `arms`, so the two orders must agree.
// `drawLine` also counts through them from `left` to `down`.
enum Arm { left, right, up, down };

// One arm, from the cell's edge to where it meets the others in the middle.
void drawArm(const Cell& cell, quint8 packed, int arm)
{
    // The arm is worked out along its own axis: `centre` and `edge` lie along it, `across` is its
    // position on the other axis, and `sign` is 1 when it points to higher coordinates. One set of
    // rules thus serves four directions.
    const int weight = weightOf(packed, arm);
    if (weight == none)
        return;
    const bool horizontal = arm == left || arm == right;
    const int sign = (arm == right || arm == down) ? 1 : -1;
    const int centre = horizontal ? cell.cx() : cell.cy();
    const int across = horizontal ? cell.cy() : cell.cx();
    const int edge = horizontal ? (sign > 0 ? cell.x1 : cell.x0) : (sign > 0 ? cell.y1 : cell.y0);
    // The arms across this one: on its lower-coordinate side, and on the other.
    const int before = weightOf(packed, horizontal ? up : left);
    const int after = weightOf(packed, horizontal ? down : right);
    const int opposite = weightOf(packed, horizontal ? (sign > 0 ? left : right) : (sign > 0 ? up : down));

    // An arm toward the higher edge covers from `cover.lo`, one toward the lower to `cover.hi`.
    const auto stroke = [&](Span cover, Span width) {
        // Only one end of `cover` is used: a right or down arm starts at `lo`, a left or up arm
        // stops at `hi`. The other end is always the cell's edge, where the next cell's arm takes
        // over.
        const int from = sign > 0 ? cover.lo : edge;
        const int to = sign > 0 ? edge : cover.hi;
        if (horizontal)
            cell.fill(from, width.lo, to, width.hi);
        else
            cell.fill(width.lo, from, width.hi, to);
    };
    // How far an arm must reach to close a corner with what lies across it. For a double line that
    // is the stroke on the far side of the middle, hence the minus sign; for a single line it is
    // the line's own width.
    const auto crossing = [&](int weight) { return weight == doubled ? span(centre - sign * cell.gap, cell.thin)
                                                                     : span(centre, cell.thickness(weight)); };

    if (weight == doubled) {
        // The two strokes can end at different places. In ╔ with the middle at 4 and a gap of 1,
        // the right arm's upper stroke has nothing above it and starts at 3, the outer corner,
        // while the lower one meets the down arm and starts at 5, the inner corner.
        for (const int side : {-1, 1}) {
            const int near = side < 0 ? before : after;
            const int far = side < 0 ? after : before;
            Span cover = span(centre, cell.thin);
            if (near == doubled) {
                cover = span(centre + sign * cell.gap, cell.thin);
            } else if (near != none) {
                // Meets the single line across at its side.
                const Span line = span(centre, cell.thickness(near));
                // Both bounds are the same because `stroke` reads just the one that fits the arm's
                // direction.
                cover = sign > 0 ? Span{line.hi, line.hi} : Span{line.lo, line.lo};
            } else if (far != none) {
                // Nothing crosses on this stroke's own side, so it forms the outside of the corner
                // and runs over the full width of the line on the other side, as the top stroke of
                // ╒ does.
                cover = crossing(far);
            }
            stroke(cover, span(across + side * cell.gap, cell.thin));
        }
        return;
    }

    const int thickness = cell.thickness(weight);
    Span cover = span(centre, thickness);
    // This is the case of ╟ and ╢: the light arm must not enter the space between the two strokes.
    // With an arm opposite, as in ╫, the line passes through instead.
    if (before == doubled && after == doubled && opposite == none) {
        // Hangs from the nearer stroke of a double line that runs on.
        cover = span(centre + sign * cell.gap, cell.thin);
    } else {
        // Widened to take in whatever crosses, so that no notch is left at a corner. In ╓, with
        // the middle at 4 and a gap of 1, the light arm starts at 3, on the far stroke of the
        // double line.
        for (const int other : {before, after}) {
            if (other == none)
                continue;
            const Span s = crossing(other);
            cover = {qMin(cover.lo, s.lo), qMax(cover.hi, s.hi)};
        }
    }
    stroke(cover, span(across, thickness));
}

void drawDashes(const Cell& cell, bool horizontal, int weight, int count)
{
    // Each dash fills 0.6 of its share of the length and the gap follows it. A length of 20 with 4
    // dashes gives 0-3, 5-8, 10-13 and 15-18, so the pattern carries on into the next cell.
    const int length = horizontal ? cell.width() : cell.height();
    const int start = horizontal ? cell.x0 : cell.y0;
    const Span width = span(horizontal ? cell.cy() : cell.cx(), cell.thickness(weight));
    for (int i = 0; i < count; ++i) {
        const int from = start + int(std::lround(double(length) * i / count));
        // At least one pixel, or a dash would vanish in a tiny cell.
        const int to = qMax(from + 1, start + int(std::lround(double(length) * (i + 0.6) / count)));
        if (horizontal)
            cell.fill(from, width.lo, to, width.hi);
        else
            cell.fill(width.lo, from, width.hi, to);
    }
}

void drawArcOrDiagonal(const Cell& cell, char16_t c)
{
    QPainter& p = cell.painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is in painter units, so the device width is divided by the ratio. Flat caps end the
    // stroke at the cell's edge instead of reaching past it.
    p.setPen(QPen(cell.color, cell.thin / cell.ratio, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    const auto at = [&cell](qreal x, qreal y) { return cell.at(x, y); };
    // Through the middles of the pixels a straight line of the same width would fill.
    const Span sx = span(cell.cx(), cell.thin);
    const Span sy = span(cell.cy(), cell.thin);
    // With the middle at 4 and a width of 1 the span is 4 to 5, so the path runs at 4.5 and the
    // pen covers just that pixel, in line with the neighbour's straight stroke.
    const qreal mx = (sx.lo + sx.hi) / 2.0;
    const qreal my = (sy.lo + sy.hi) / 2.0;
    if (c >= 0x256D && c <= 0x2570) {
        const bool toRight = c == 0x256D || c == 0x2570;
        const bool toBottom = c == 0x256D || c == 0x256E;
        const qreal ex = toRight ? cell.x1 : cell.x0;
        const qreal ey = toBottom ? cell.y1 : cell.y0;
        // The bend takes the shorter of the two distances to the edges, and the longer arm keeps a
        // straight part. In a cell of 8 by 16 the distances are 3.5 and 7.5, so the bend is 3.5 on
        // both axes.
        const qreal r = qMin(qAbs(ex - mx), qAbs(ey - my));
        QPainterPath path(at(mx, ey));
        path.lineTo(at(mx, my + (toBottom ? r : -r)));
        path.quadTo(at(mx, my), at(mx + (toRight ? r : -r), my));
        path.lineTo(at(ex, my));
        p.drawPath(path);
    } else {
        if (c == 0x2571 || c == 0x2573)
            p.drawLine(at(cell.x1, cell.y0), at(cell.x0, cell.y1));
        if (c == 0x2572 || c == 0x2573)
            p.drawLine(at(cell.x0, cell.y0), at(cell.x1, cell.y1));
    }
    p.restore();
}

void drawLine(const Cell& cell, char16_t c)
{
    // Must come before the table lookup, whose entries for these characters don't describe their
    // shape.
    if (c >= 0x256D && c <= 0x2573) {
        drawArcOrDiagonal(cell, c);
        return;
    }
    const quint8 packed = lineArms[c - 0x2500];
    const auto dashes = [&](int count) {
        // A dashed line has equal weights on both halves of its axis, so a look at the left arm
        // tells the direction and one arm gives the weight.
        const bool horizontal = weightOf(packed, left) != none;
        drawDashes(cell, horizontal, weightOf(packed, horizontal ? left : up), count);
    };
    if (c >= 0x2504 && c <= 0x2507)
        return dashes(3);
    if (c >= 0x2508 && c <= 0x250B)
        return dashes(4);
    if (c >= 0x254C && c <= 0x254F)
        return dashes(2);
    for (int arm = left; arm <= down; ++arm)
        drawArm(cell, packed, arm);
}

void drawBlock(const Cell& cell, char16_t c)
{
    // Positions are rounded, not sizes, so the pieces of a cell that share a position meet there:
    // the upper and lower half blocks both use `y(4)`.
    const auto x = [&cell](int eighths) { return cell.x0 + int(std::lround(cell.width() * eighths / 8.0)); };
    const auto y = [&cell](int eighths) { return cell.y0 + int(std::lround(cell.height() * eighths / 8.0)); };
    if (c == 0x2580)
        return cell.fill(cell.x0, cell.y0, cell.x1, y(4));
    // The last digit counts the eighths filled from the bottom: 0x2583 fills from `y(5)` down, and
    // 0x2588 from `y(0)`, the whole cell.
    if (c >= 0x2581 && c <= 0x2588)
        return cell.fill(cell.x0, y(8 - (c - 0x2580)), cell.x1, cell.y1);
    if (c >= 0x2589 && c <= 0x258F)
        return cell.fill(cell.x0, cell.y0, x(8 - (c - 0x2588)), cell.y1);
    if (c == 0x2590)
        return cell.fill(x(4), cell.y0, cell.x1, cell.y1);
    if (c >= 0x2591 && c <= 0x2593) {
        QColor shade = cell.color;
        // Shades are the colour at a quarter, a half and three quarters of its own alpha, with no
        // dot pattern. 0x2592 gives 2 / 4.
        shade.setAlphaF(shade.alphaF() * (c - 0x2590) / 4.0);
        Cell shaded = cell;
        shaded.color = shade;
        return shaded.fill(cell.x0, cell.y0, cell.x1, cell.y1);
    }
    if (c == 0x2594)
        return cell.fill(cell.x0, cell.y0, cell.x1, y(1));
    if (c == 0x2595)
        return cell.fill(x(7), cell.y0, cell.x1, cell.y1);
    // Quadrants: upper left, upper right, lower left, lower right.
    static constexpr std::array<quint8, 10> quadrants = {0b0100, 0b1000, 0b0001, 0b1101, 0b1001,
                                                         0b0111, 0b1011, 0b0010, 0b0110, 0b1110};
    // Only 0x2596 to 0x259F may get here, as the index has no other check. 0x2599 has index 3 and
    // the bits 1101: upper left, lower left and lower right.
    const quint8 q = quadrants[size_t(c - 0x2596)];
    if (q & 1)
        cell.fill(cell.x0, cell.y0, x(4), y(4));
    if (q & 2)
        cell.fill(x(4), cell.y0, cell.x1, y(4));
    if (q & 4)
        cell.fill(cell.x0, y(4), x(4), cell.y1);
    if (q & 8)
        cell.fill(x(4), y(4), cell.x1, cell.y1);
}

void drawBraille(const Cell& cell, char16_t c)
{
    // The low byte is a mask with one bit per dot: 0x2841 gives 0x41, bits 0 and 6, which are the
    // top and bottom dots of the left column.
    const int dots = c - 0x2800;
    if (dots == 0)
        return;
    // Dots 1-3 and 7 down the left column, 4-6 and 8 down the right.
    static constexpr std::array<std::array<int, 2>, 8> places = {
        {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {0, 3}, {1, 3}}};
    const qreal stepX = cell.width() / 2.0;
    const qreal stepY = cell.height() / 4.0;
    // Sized by the tighter spacing so that dots stay apart, with a pixel as the least that shows.
    const qreal diameter = qMax(1.0, qMin(stepX, stepY) * 0.7);
    QPainter& p = cell.painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(cell.color);
    for (int bit = 0; bit < 8; ++bit) {
        if (!(dots & (1 << bit)))
            continue;
        // The 0.5 puts a dot in the middle of its place: with steps of 4, column 0 and row 3 lie
        // at 2 and 14 pixels from the cell's corner.
        const qreal x = cell.x0 + stepX * (places[size_t(bit)][0] + 0.5);
        const qreal y = cell.y0 + stepY * (places[size_t(bit)][1] + 0.5);
        p.drawEllipse(cell.at(x, y), diameter / 2 / cell.ratio, diameter / 2 / cell.ratio);
    }
    p.restore();
}

} // namespace

void TerminalShapes::draw(QPainter& painter, char16_t c, const QRectF& rect, const QColor& color)
{
    // Worked out in whole pixels of the device (whatever its pixel ratio, and wherever the
    // painter was moved to), so that neighbouring cells share their edges exactly.
    const QTransform device = painter.deviceTransform();
    // The horizontal scale serves for both axes, so the painter's scale has to be the same in both
    // and without rotation.
    const qreal ratio = device.m11() > 0 ? device.m11() : 1.0;
    const QPointF offset(device.dx(), device.dy());
    const auto snapX = [&](qreal v) { return int(std::lround(v * ratio + offset.x())); };
    const auto snapY = [&](qreal v) { return int(std::lround(v * ratio + offset.y())); };
    const int x0 = snapX(rect.left());
    // Snapped from the right edge itself, not from `x0` plus a rounded width. Cells 7.3 wide end
    // at 7, 15 and 22, and each next one starts just there.
    const int x1 = snapX(rect.right());
    // An eighth of the cell's width: 8 pixels give 1, 16 give 2. Heavy lines are twice that.
    const int thin = qMax(1, int(std::lround((x1 - x0) / 8.0)));
    const Cell cell{painter, color, ratio, offset, x0, x1, snapY(rect.top()), snapY(rect.bottom()),
                    thin, qMax(thin + 1, thin * 2), thin};
    // The corner outside the box drawing range borrows the arms of └.
    if (c == 0x23BF)
        drawLine(cell, 0x2514);
    else if (c >= 0x2800)
        drawBraille(cell, c);
    else if (c >= 0x2580)
        drawBlock(cell, c);
    else
        drawLine(cell, c);
}
