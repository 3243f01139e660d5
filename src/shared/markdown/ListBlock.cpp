/*
 * Construction and later updates both go through setList, which matches row widgets to items by
 * position.
 */
#include "shared/markdown/ListBlock.h"

#include "shared/markdown/ListRow.h"

#include <QVBoxLayout>

ListBlock::ListBlock(const MarkdownBlock::List& list, QWidget* parent)
    : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(5);
    setList(list);
}

// Reaches only the rows that exist now, not ones setList adds later.
void ListBlock::setExpectedWidth(int width)
{
    const QMargins m = m_layout->contentsMargins();
    for (ListRow* row : std::as_const(m_rows))
        row->setExpectedWidth(width - m.left() - m.right());
}

void ListBlock::setList(const MarkdownBlock::List& list)
{
    m_list = list;
    const int count = int(list.items.size());
    for (int p = 0; p < count; ++p) {
        // Worked out afresh for every row, since a number depends on the items before it.
        const ListRow::Marker marker = ListRow::markerFor(list, p);
        if (p < m_rows.size()) {
            m_rows[p]->setItem(list.items[p], marker);
        } else {
            auto* row = new ListRow(list.items[p], marker, this);
            m_layout->addWidget(row);
            m_rows.append(row);
        }
    }
    while (m_rows.size() > count) {
        // Five rows cut to three lose position 4, then 3; pointers to them dangle.
        ListRow* row = m_rows.takeLast();
        m_layout->removeWidget(row);
        delete row;
    }
}
