#pragma once

#include "features/changes/DiffText.h"

#include <QFont>
#include <QFontMetricsF>
#include <QList>

#include <optional>
#include <utility>

class QPainter;
class QPointF;

// Where the rows of one parsed diff go, in the unified and in the split layout, and how a
// row's text is measured, hit and drawn. Everything that depends on the whole diff (row
// offsets, widths of the widest lines) is computed once when the rows are set, so that a
// paint touches only the visible rows; text is drawn as the slice that is in view, so a
// line of a megabyte costs no more to draw than a short one.
//
// Text positions: a row's text is measured on a grid of the font's advance, tabs reaching
// the next multiple of `tabStop` columns. Lines with characters that the monospaced font
// may not draw on that grid (outside Latin) and of a readable length are measured by the
// font instead.
class DiffLayout {
public:
    // Logical pixels.
    static constexpr int inset = 4;
    static constexpr int gutterWidth = 18;
    static constexpr int numberWidth = 38;
    static constexpr int signWidth = 18;
    static constexpr int unifiedTextX = gutterWidth + 2 * numberWidth + signWidth;
    static constexpr int unifiedTrailing = 16;
    static constexpr int halfTextX = numberWidth + signWidth;
    static constexpr int halfTrailing = 12;
    static constexpr int minHalfWidth = 380;
    static constexpr int ruleWidth = 1;
    static constexpr int tabStop = 4;

    explicit DiffLayout(const QFont& font);

    void setRows(QList<DiffText::Row> rows);
    const QList<DiffText::Row>& rows() const { return m_rows; }
    int rowCount() const { return int(m_rows.size()); }

    const QFont& font() const { return m_font; }
    int lineHeight() const { return metrics().lineHeight; }
    // From the top of a line of lineHeight() to the baseline of the text centred in it.
    qreal baselineOffset() const { return metrics().baselineOffset; }
    qreal advance() const { return metrics().advance; }
    // Text is vertically centred in its row: 4 px above and below for hunk rows, 0.5 else.
    int rowHeightOf(bool hunk) const { return lineHeight() + (hunk ? 8 : 1); }

    // ---- Unified: one line per row, an optional gap (the comment box) after one row.
    void setGap(int afterRow, int height);
    int gapHeight() const { return m_gapRow >= 0 ? m_gapHeight : 0; }
    int rowTop(int row) const;
    int rowHeight(int row) const { return m_rowTops.at(row + 1) - m_rowTops.at(row); }
    // The row at a content height; -1 above, below and inside the gap.
    int rowAt(int y) const;
    int unifiedHeight() const;
    int unifiedWidth() const;

    // ---- Split: one line per pair of rows; the first and the second index may be -1.
    const QList<std::pair<qsizetype, qsizetype>>& pairs() const;
    int pairTop(int pair) const { return pairTops().at(pair); }
    int pairHeight(int pair) const { return pairTops().at(pair + 1) - pairTops().at(pair); }
    int splitHeight() const { return pairTops().constLast() + inset; }
    // The natural width of each side: its widest half, at least minHalfWidth.
    int leftWidth() const;
    int rightWidth() const;

    // The first line (row when unified, pair when split) whose bottom lies below y.
    int firstLineEndingAfter(int y, bool split) const;

    // ---- Text of one row, with x measured from the start of its text column.
    qreal textWidth(int row) const { return m_text.at(row).width; }
    qreal xOf(int row, qsizetype index) const;
    // The character boundary nearest to x.
    qsizetype indexAt(int row, qreal x) const;
    // Draws the part of the row's text that lies between `left` and `right` (painter
    // coordinates), its text column starting at origin.x() and its baseline at origin.y().
    void drawText(QPainter& painter, int row, const QPointF& origin, qreal left, qreal right) const;

    // The text as drawn: tabs expanded from `startColumn`, control characters as spaces.
    static QString displayText(QStringView text, qsizetype startColumn = 0);

private:
    struct TextInfo {
        qreal width = 0;
        // Positions come from the font rather than the grid.
        bool measured = false;
        // On the grid, a character index is its column.
        bool direct = true;
    };

    struct Metrics {
        QFontMetricsF font;
        qreal advance;
        int lineHeight;
        qreal baselineOffset;
    };
    // Measured when first asked for: an empty diff draws no text, and measuring loads the
    // font.
    const Metrics& metrics() const;
    TextInfo measure(const QString& text) const;
    qsizetype columnOf(int row, qsizetype index) const;
    qsizetype indexAtColumn(int row, qsizetype column) const;
    const QList<int>& pairTops() const;

    QFont m_font;
    mutable std::optional<Metrics> m_metrics;

    QList<DiffText::Row> m_rows;
    QList<TextInfo> m_text;
    // Row i spans [m_rowTops[i], m_rowTops[i + 1]) before the gap is added.
    QList<int> m_rowTops;
    qreal m_widest = 0;
    int m_gapRow = -1;
    int m_gapHeight = 0;

    // Built when the split layout is first asked for.
    mutable QList<std::pair<qsizetype, qsizetype>> m_pairs;
    mutable QList<int> m_pairTops;
    mutable bool m_pairsReady = false;
    mutable qreal m_widestLeft = 0;
    mutable qreal m_widestRight = 0;
};
