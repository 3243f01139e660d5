/*
 * Turns a diff's rows into running tables of pixel offsets and text widths, then answers position
 * queries by searching those tables. Setting rows rebuilds the unified table, drops the gap and
 * invalidates the split tables, which the next split query fills again; a gap therefore has to be
 * set after the rows. Each row is classified once as font-measured, direct or grid with tabs, and
 * the text queries and drawing choose their method by that class. Row and pair arguments are used
 * as indexes without a range check of their own.
 */
#include "features/changes/DiffLayout.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Longer lines stay on the grid even when the font would place them otherwise: measuring
// them by the font costs too much for what it buys.
constexpr qsizetype kMeasuredLimit = 4096;

// U+2028 and U+2029 are Unicode's line and paragraph separators; counting them here makes
// displayText draw them as spaces.
bool isControl(char16_t c) { return c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029; }

// JetBrains Mono (and any fixed font's Latin range) draws these on its grid.
bool onGrid(char16_t c) { return c < 0x0300; }

// The list holds one more entry than there are rows, the last being the bottom edge. With tops 4,
// 32, 53 and y = 32, upper_bound finds index 2, so the row is 1: a shared edge belongs to the
// lower row.
int rowAtIn(const QList<int>& tops, int y)
{
    if (tops.size() < 2 || y < tops.constFirst() || y >= tops.constLast())
        return -1;
    return int(std::upper_bound(tops.cbegin(), tops.cend(), y) - tops.cbegin()) - 1;
}

} // namespace

DiffLayout::DiffLayout(const QFont& font)
    : m_font(font)
{
    // Even without rows there is one offset, so that constLast() is valid and the empty height is
    // 4 + 0 + 4 = 8.
    m_rowTops = {inset};
}

const DiffLayout::Metrics& DiffLayout::metrics() const
{
    if (!m_metrics) {
        const QFontMetricsF font(m_font);
        const int lineHeight = int(std::ceil(font.height()));
        // Rounding the line height up leaves a remainder, half of which goes above the text. A
        // font height of 18.5 with ascent 14 gives a line of 19 and a baseline at 14.25.
        m_metrics = Metrics{font, font.horizontalAdvance(u'0'), lineHeight,
                            (lineHeight - font.height()) / 2 + font.ascent()};
    }
    return *m_metrics;
}

QString DiffLayout::displayText(QStringView text, qsizetype startColumn)
{
    bool plain = true;
    for (const QChar c : text) {
        if (isControl(c.unicode())) {
            plain = false;
            break;
        }
    }
    if (plain)
        return text.toString();
    QString out;
    out.reserve(text.size() + 16);
    qsizetype column = startColumn;
    for (const QChar c : text) {
        if (c == u'\t') {
            // A tab always advances at least one column: from column 5 it adds 3 spaces to reach
            // 8, from column 4 it adds 4. This is why a slice needs its true start column.
            const qsizetype to = (column / tabStop + 1) * tabStop;
            out.append(QString(to - column, u' '));
            column = to;
        } else {
            out.append(isControl(c.unicode()) ? QChar(u' ') : c);
            ++column;
        }
    }
    return out;
}

DiffLayout::TextInfo DiffLayout::measure(const QString& text) const
{
    bool tabs = false;
    bool grid = true;
    qsizetype columns = 0;
    for (const QChar c : text) {
        if (c == u'\t') {
            tabs = true;
            columns = (columns / tabStop + 1) * tabStop;
        } else {
            grid = grid && onGrid(c.unicode());
            ++columns;
        }
    }
    // Past the length limit a row falls back to grid width, one column per UTF-16 unit. Only a
    // grid row without tabs is direct.
    if (!grid && text.size() <= kMeasuredLimit)
        return {metrics().font.horizontalAdvance(displayText(text)), true, false};
    return {qreal(columns) * advance(), false, !tabs};
}

void DiffLayout::setRows(QList<DiffText::Row> rows)
{
    m_rows = std::move(rows);
    m_text.clear();
    m_text.reserve(m_rows.size());
    m_rowTops.clear();
    m_rowTops.reserve(m_rows.size() + 1);
    m_rowTops.append(inset);
    m_widest = 0;
    for (const DiffText::Row& row : std::as_const(m_rows)) {
        m_text.append(measure(row.text));
        m_widest = std::max(m_widest, m_text.constLast().width);
        m_rowTops.append(m_rowTops.constLast() + rowHeightOf(row.hunk));
    }
    // The gap's row index referred to the old rows. The pair offsets must be emptied as well,
    // because pairTops() appends to them.
    m_gapRow = -1;
    m_pairsReady = false;
    m_pairs.clear();
    m_pairTops.clear();
}

void DiffLayout::setGap(int afterRow, int height)
{
    // An index outside the rows removes the gap; the last row is a valid place for it.
    m_gapRow = afterRow >= 0 && afterRow < rowCount() ? afterRow : -1;
    m_gapHeight = std::max(0, height);
}

int DiffLayout::rowTop(int row) const
{
    return m_rowTops.at(row) + (m_gapRow >= 0 && row > m_gapRow ? m_gapHeight : 0);
}

int DiffLayout::rowAt(int y) const
{
    if (m_gapRow >= 0) {
        // With tops 4, 32, 53 and a gap of 40 after row 0, the gap covers 32 to 71. A y of 75 lies
        // below it and becomes 35, which is in row 1.
        const int gapTop = m_rowTops.at(m_gapRow + 1);
        if (y >= gapTop && y < gapTop + m_gapHeight)
            return -1;
        if (y >= gapTop + m_gapHeight)
            y -= m_gapHeight;
    }
    return rowAtIn(m_rowTops, y);
}

int DiffLayout::unifiedHeight() const { return m_rowTops.constLast() + gapHeight() + inset; }

int DiffLayout::unifiedWidth() const { return int(std::ceil(unifiedTextX + m_widest + unifiedTrailing)); }

const QList<std::pair<qsizetype, qsizetype>>& DiffLayout::pairs() const
{
    // Called for its side effect of filling m_pairs.
    pairTops();
    return m_pairs;
}

const QList<int>& DiffLayout::pairTops() const
{
    if (m_pairsReady)
        return m_pairTops;
    m_pairs = DiffText::pairIndexes(m_rows);
    m_pairTops.reserve(m_pairs.size() + 1);
    m_pairTops.append(inset);
    m_widestLeft = 0;
    m_widestRight = 0;
    for (const auto& [left, right] : std::as_const(m_pairs)) {
        // Only the left row decides on the hunk height; a pair without one gets the plain height.
        const bool hunk = left >= 0 && m_rows.at(left).hunk;
        m_pairTops.append(m_pairTops.constLast() + rowHeightOf(hunk));
        if (left >= 0)
            m_widestLeft = std::max(m_widestLeft, m_text.at(left).width);
        if (right >= 0)
            m_widestRight = std::max(m_widestRight, m_text.at(right).width);
    }
    m_pairsReady = true;
    return m_pairTops;
}

int DiffLayout::leftWidth() const
{
    pairTops();
    return std::max(minHalfWidth, int(std::ceil(halfTextX + m_widestLeft + halfTrailing)));
}

int DiffLayout::rightWidth() const
{
    pairTops();
    return std::max(minHalfWidth, int(std::ceil(halfTextX + m_widestRight + halfTrailing)));
}

// Bottoms grow with the index, which allows a binary search. A line ending exactly at y is already
// passed, a y inside the gap gives the row after it, and the line count comes back when none ends
// below y.
int DiffLayout::firstLineEndingAfter(int y, bool split) const
{
    int low = 0;
    int high = split ? int(pairs().size()) : rowCount();
    while (low < high) {
        const int mid = (low + high) / 2;
        const int bottom = split ? pairTop(mid) + pairHeight(mid) : rowTop(mid) + rowHeight(mid);
        if (bottom <= y)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

qsizetype DiffLayout::columnOf(int row, qsizetype index) const
{
    const QString& text = m_rows.at(row).text;
    index = std::clamp<qsizetype>(index, 0, text.size());
    if (m_text.at(row).direct)
        return index;
    qsizetype column = 0;
    for (qsizetype i = 0; i < index; ++i)
        column = text.at(i) == u'\t' ? (column / tabStop + 1) * tabStop : column + 1;
    return column;
}

qsizetype DiffLayout::indexAtColumn(int row, qsizetype column) const
{
    const QString& text = m_rows.at(row).text;
    if (m_text.at(row).direct)
        return std::clamp<qsizetype>(column, 0, text.size());
    qsizetype at = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype next = text.at(i) == u'\t' ? (at / tabStop + 1) * tabStop : at + 1;
        // The first character that reaches beyond the column covers it. In "a", tab, "b", columns
        // 1 to 3 all give index 1, the tab; a column past the end gives the text's size.
        if (next > column)
            return i;
        at = next;
    }
    return text.size();
}

qreal DiffLayout::xOf(int row, qsizetype index) const
{
    const QString& text = m_rows.at(row).text;
    index = std::clamp<qsizetype>(index, 0, text.size());
    // The prefix is expanded as it is when drawn, so tabs and control characters take the same
    // width in both.
    if (m_text.at(row).measured)
        return metrics().font.horizontalAdvance(displayText(QStringView(text).left(index)));
    return qreal(columnOf(row, index)) * advance();
}

qsizetype DiffLayout::indexAt(int row, qreal x) const
{
    const QString& text = m_rows.at(row).text;
    qsizetype found = 0;
    if (m_text.at(row).measured) {
        // Positions grow with the index: find the first boundary at or after x.
        qsizetype low = 0;
        qsizetype high = text.size();
        while (low < high) {
            const qsizetype mid = (low + high) / 2;
            if (xOf(row, mid) < x)
                low = mid + 1;
            else
                high = mid;
        }
        found = low;
        // The search found the boundary on the right; the left one wins only when strictly nearer.
        if (found > 0 && x - xOf(row, found - 1) < xOf(row, found) - x)
            --found;
    } else if (m_text.at(row).direct) {
        found = std::clamp<qsizetype>(qsizetype(std::llround(x / advance())), 0, text.size());
    } else {
        qsizetype column = 0;
        found = text.size();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype next = text.at(i) == u'\t' ? (column / tabStop + 1) * tabStop : column + 1;
            // The midpoint of a character splits it between its two boundaries. For a tab from
            // column 1 to 4 and an advance of 8, that is x = 20: below it the position is before
            // the tab, from it on after.
            if (x < (qreal(column) + qreal(next)) / 2 * advance()) {
                found = i;
                break;
            }
            column = next;
        }
    }
    // Steps back from the middle of a surrogate pair, so that a position never splits one
    // character.
    if (found > 0 && found < text.size() && text.at(found).isLowSurrogate())
        --found;
    return found;
}

void DiffLayout::drawText(QPainter& painter, int row, const QPointF& origin, qreal left, qreal right) const
{
    const QString& text = m_rows.at(row).text;
    if (text.isEmpty() || right <= origin.x())
        return;
    // Font-measured text has no column to start a slice from, so it is drawn whole; the length
    // limit bounds the cost.
    if (m_text.at(row).measured) {
        painter.drawText(origin, displayText(text));
        return;
    }
    // One spare column on each side covers characters cut by the edges. With an advance of 8,
    // origin 100 and a view from 180 to 260, the columns are 9 to 21.
    const qsizetype firstColumn = std::max<qsizetype>(0, qsizetype(std::floor((left - origin.x()) / advance())) - 1);
    const qsizetype lastColumn = qsizetype(std::ceil((right - origin.x()) / advance())) + 1;
    qsizetype from = indexAtColumn(row, firstColumn);
    qsizetype to = std::min(text.size(), indexAtColumn(row, lastColumn) + 1);
    // Both ends move outward, since half a surrogate pair cannot be drawn.
    if (from > 0 && from < text.size() && text.at(from).isLowSurrogate())
        --from;
    if (to < text.size() && text.at(to).isLowSurrogate())
        ++to;
    if (from >= to)
        return;
    // The slice may begin with a tab that starts left of the view, so its x comes from the
    // character's own column, not from firstColumn. The same column keeps the tabs within the
    // slice on the row's stops.
    const qsizetype startColumn = columnOf(row, from);
    painter.drawText(QPointF(origin.x() + qreal(startColumn) * advance(), origin.y()),
                     displayText(QStringView(text).mid(from, to - from), startColumn));
}
