#pragma once

#include "shared/text/MarkdownBlock.h"

#include <QWidget>

class ListRow;
class QVBoxLayout;

// A list: one row per item, 5 apart, each identified by its position, so that rows are
// updated in place when the list grows.
class ListBlock : public QWidget {
    Q_OBJECT
public:
    explicit ListBlock(const MarkdownBlock::List& list, QWidget* parent = nullptr);

    void setList(const MarkdownBlock::List& list);
    const MarkdownBlock::List& list() const { return m_list; }

    int rowCount() const { return int(m_rows.size()); }
    ListRow* row(int position) const { return m_rows.value(position); }
    // The width the block is about to get (see RichTextLabel::setExpectedWidth).
    void setExpectedWidth(int width);

private:
    MarkdownBlock::List m_list;
    QVBoxLayout* m_layout = nullptr;
    QList<ListRow*> m_rows;
};
