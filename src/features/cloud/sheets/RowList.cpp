/*
 * Stacks row widgets in a column inside a scroll area, above a trailing stretch that holds a short
 * list to the top.
 */
#include "features/cloud/sheets/RowList.h"

#include "shared/theme/Theme.h"

#include <QVBoxLayout>

RowList::RowList(int height, QWidget* parent)
    : QScrollArea(parent)
{
    setFixedHeight(height);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_page = new QWidget;
    m_page->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_page);
    m_column->setContentsMargins(10, 8, 10, 8);
    m_column->setSpacing(8);
    m_column->addStretch(1);
    setWidget(m_page);
    viewport()->setAutoFillBackground(false);
}

void RowList::setRows(const QList<QWidget*>& rows)
{
    for (QWidget* row : std::as_const(m_rows)) {
        // deleteLater keeps the row alive until the event loop returns, so it is hidden now.
        m_column->removeWidget(row);
        row->deleteLater();
        row->hide();
    }
    m_rows = rows;
    // The count includes the stretch, so inserting at count minus one keeps it last.
    for (QWidget* row : rows)
        m_column->insertWidget(m_column->count() - 1, row);
}
