/*
 * Turns an anchor and a cursor, given in either order, into a character range for each line;
 * painting and copying both use these ranges.
 */
#include "features/changes/DiffSelection.h"

#include "features/changes/DiffLayout.h"

#include <QStringList>

std::optional<DiffSelection::Span> DiffSelection::span(int line, qsizetype length) const
{
    if (isEmpty())
        return std::nullopt;
    const Point a = start();
    const Point b = end();
    if (line < a.line || line > b.line)
        return std::nullopt;
    Span s;
    s.from = line == a.line ? std::min(a.index, length) : 0;
    s.to = line == b.line ? std::min(b.index, length) : length;
    s.throughEnd = line < b.line;
    return s;
}

int DiffSelection::rowOf(const DiffLayout& layout, bool split, int line, Side side)
{
    if (!split)
        return line >= 0 && line < layout.rowCount() ? line : -1;
    const auto& pairs = layout.pairs();
    if (line < 0 || line >= pairs.size())
        return -1;
    return int(side == Side::left ? pairs.at(line).first : pairs.at(line).second);
}

QString DiffSelection::text(const DiffLayout& layout, bool split) const
{
    if (isEmpty())
        return {};
    QStringList lines;
    for (int line = start().line; line <= end().line; ++line) {
        const int row = rowOf(layout, split, line, side);
        if (row < 0)
            continue;
        const QString& text = layout.rows().at(row).text;
        if (const auto s = span(line, text.size()))
            lines.append(text.mid(s->from, s->to - s->from));
    }
    return lines.join(u'\n');
}
