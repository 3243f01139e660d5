/*
 * Draws the rows or pairs that meet the clip from top to bottom and stops at the first one below
 * it. A line is built up in layers: tint, then selection, then numbers, sign and text, so the
 * fills never cover the characters. The unified and split paths share the colour choice, the
 * baseline and the selection, and the split path hands each side of a pair to one helper. Layout
 * and selection are held by reference and must outlive the painter, while the colours are resolved
 * once, at construction.
 */
#include "features/changes/DiffPainter.h"

#include "shared/theme/Icons.h"
#include "shared/theme/Theme.h"

#include <QPainter>

namespace {
constexpr qreal kButtonSymbolSize = 10;
} // namespace

// The initialisers follow the declaration order of Colors. As its members are all QColor, two
// swapped entries would still compile and show only as wrong colours.
DiffPainter::DiffPainter(const DiffLayout& layout, const DiffSelection& selection, const QWidget* w)
    : m_layout(layout)
    , m_selection(selection)
    , m_colors{Theme::codeBackground.resolve(w),
               Theme::accent.opacity(0.07).resolve(w),
               Theme::added.opacity(0.12).resolve(w),
               Theme::removed.opacity(0.12).resolve(w),
               Theme::raised.opacity(0.4).resolve(w),
               Theme::subtle.opacity(0.7).resolve(w),
               Theme::subtle.resolve(w),
               Theme::accent.resolve(w),
               Theme::added.resolve(w),
               Theme::removed.resolve(w),
               Theme::text.resolve(w),
               Theme::text.opacity(0.85).resolve(w),
               Theme::border.resolve(w),
               Theme::accent.opacity(0.3).resolve(w)}
{
}

// Context rows get an invalid colour, which the callers test to skip the fill and leave the
// background showing.
QColor DiffPainter::tint(const DiffText::Row& row) const
{
    if (row.hunk)
        return m_colors.hunkTint;
    if (row.sign == u'+')
        return m_colors.addedTint;
    if (row.sign == DiffText::minusSign)
        return m_colors.removedTint;
    return {};
}

QColor DiffPainter::signColor(const DiffText::Row& row) const
{
    return row.sign == u'+' ? m_colors.added : row.sign == DiffText::minusSign ? m_colors.removed : m_colors.subtle;
}

QColor DiffPainter::textColor(const DiffText::Row& row) const
{
    // A hunk row also carries the sign ' ', so the hunk test comes first; otherwise headers would
    // take the context colour.
    return row.hunk ? m_colors.accent : row.sign == u' ' ? m_colors.context : m_colors.text;
}

// Text is centred in its row.
qreal DiffPainter::baseline(int top, int height) const
{
    // With a row 20 high at top 100, a line height of 16 and a baseline offset of 12, the text
    // sits at 100 + 2 + 12 = 114.
    return top + (height - m_layout.lineHeight()) / 2.0 + m_layout.baselineOffset();
}

// The row picks the text to measure, the line is what the selection's points refer to. They are
// equal in the unified layout; in the split one the line is the index of the pair.
void DiffPainter::paintSelection(QPainter& p, int row, int line, qreal textX, int top,
                                  int height) const
{
    const QString& text = m_layout.rows().at(row).text;
    const auto span = m_selection.span(line, text.size());
    if (!span)
        return;
    const qreal from = textX + m_layout.xOf(row, span->from);
    qreal to = textX + m_layout.xOf(row, span->to);
    // Half a character past the text shows that the line break is selected too. It also gives an
    // empty line inside the selection a visible mark, as its two ends are equal up to here.
    if (span->throughEnd)
        to += m_layout.advance() / 2;
    if (to > from)
        p.fillRect(QRectF(from, top, to - from, height), m_colors.selection);
}

void DiffPainter::paintUnified(QPainter& p, const Frame& frame, const QRect& clip) const
{
    const int sx = frame.scroll.x();
    const int sy = frame.scroll.y();
    for (int row = m_layout.firstLineEndingAfter(sy + clip.top(), false); row < m_layout.rowCount(); ++row) {
        const int top = m_layout.rowTop(row) - sy;
        // QRect::bottom() is the last pixel row inside: a clip at 0 with height 100 has bottom()
        // 99, so a row whose top is 100 ends the loop.
        if (top >= clip.bottom() + 1)
            break;
        const int height = m_layout.rowHeight(row);
        const DiffText::Row& r = m_layout.rows().at(row);
        const QRect line(-sx, top, frame.rowWidth, height);
        if (const QColor fill = tint(r); fill.isValid())
            p.fillRect(line, fill);
        const qreal textX = -sx + DiffLayout::unifiedTextX;
        if (!m_selection.isEmpty())
            paintSelection(p, row, row, textX, top, height);
        if (row == frame.buttonRow) {
            const qreal side = Icons::boxForTextSize(kButtonSymbolSize);
            const QPointF centre = QRectF(-sx, top, DiffLayout::gutterWidth, height).center();
            Icons::paint(&p, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), "plus.bubble.fill"_sf,
                         m_colors.accent, Icons::Weight::semibold);
        }
        p.setPen(m_colors.number);
        const int numbersX = -sx + DiffLayout::gutterWidth;
        p.drawText(QRect(numbersX, top, DiffLayout::numberWidth, height), Qt::AlignRight | Qt::AlignVCenter, r.oldLine);
        p.drawText(QRect(numbersX + DiffLayout::numberWidth, top, DiffLayout::numberWidth, height),
                   Qt::AlignRight | Qt::AlignVCenter, r.newLine);
        if (!r.hunk) {
            p.setPen(signColor(r));
            p.drawText(QRect(numbersX + 2 * DiffLayout::numberWidth, top, DiffLayout::signWidth, height),
                       Qt::AlignCenter, QString(r.sign));
        }
        p.setPen(textColor(r));
        m_layout.drawText(p, row, QPointF(textX, baseline(top, height)), clip.left(), clip.right() + 1);
    }
}

void DiffPainter::paintHalf(QPainter& p, int row, int line, DiffSelection::Side side,
                             const QRect& half, const QRect& clip) const
{
    // A missing side has index -1, so it is filled and left before any row is looked up.
    if (row < 0) {
        p.fillRect(half, m_colors.absent);
        return;
    }
    const DiffText::Row& r = m_layout.rows().at(row);
    if (const QColor fill = tint(r); fill.isValid())
        p.fillRect(half, fill);
    // Text wider than its half would run over the rule and into the other side. setClipRect()
    // replaces the painter's clip, hence the intersection with the exposed area, and restore()
    // lifts it before the next half.
    p.save();
    p.setClipRect(half.intersected(clip));
    const qreal textX = half.x() + DiffLayout::halfTextX;
    if (m_selection.side == side && !m_selection.isEmpty())
        paintSelection(p, row, line, textX, half.y(), half.height());
    p.setPen(m_colors.number);
    // A context row stands in both halves as the same row; the side decides which of its two
    // numbers shows.
    p.drawText(QRect(half.x(), half.y(), DiffLayout::numberWidth, half.height()), Qt::AlignRight | Qt::AlignVCenter,
               side == DiffSelection::Side::left ? r.oldLine : r.newLine);
    if (!r.hunk) {
        p.setPen(signColor(r));
        p.drawText(QRect(half.x() + DiffLayout::numberWidth, half.y(), DiffLayout::signWidth, half.height()),
                   Qt::AlignCenter, QString(r.sign));
    }
    p.setPen(textColor(r));
    const QRect visible = half.intersected(clip);
    m_layout.drawText(p, row, QPointF(textX, baseline(half.y(), half.height())), visible.left(), visible.right() + 1);
    p.restore();
}

void DiffPainter::paintSplit(QPainter& p, const Frame& frame, const QRect& clip) const
{
    const int sx = frame.scroll.x();
    const int sy = frame.scroll.y();
    const auto& pairs = m_layout.pairs();
    for (int line = m_layout.firstLineEndingAfter(sy + clip.top(), true); line < pairs.size(); ++line) {
        const int top = m_layout.pairTop(line) - sy;
        if (top >= clip.bottom() + 1)
            break;
        const int height = m_layout.pairHeight(line);
        const auto [left, right] = pairs.at(line);
        // A hunk row is paired with itself, so the left index alone tells that both halves belong
        // to a header.
        if (left >= 0 && m_layout.rows().at(left).hunk)
            p.fillRect(QRect(-sx, top, frame.leftWidth + DiffLayout::ruleWidth + frame.rightWidth, height),
                       m_colors.hunkTint);
        paintHalf(p, int(left), line, DiffSelection::Side::left, QRect(-sx, top, frame.leftWidth, height), clip);
        p.fillRect(QRect(-sx + frame.leftWidth, top, DiffLayout::ruleWidth, height), m_colors.border);
        paintHalf(p, int(right), line, DiffSelection::Side::right,
                  QRect(-sx + frame.leftWidth + DiffLayout::ruleWidth, top, frame.rightWidth, height), clip);
    }
}
