#pragma once

#include <QList>
#include <QScrollArea>

class QVBoxLayout;

// A list of a fixed height whose rows are widgets, top to bottom; it scrolls when they do
// not fit. The sheets' lists hold tens of rows, not thousands.
class RowList : public QScrollArea {
    Q_OBJECT
public:
    explicit RowList(int height, QWidget* parent = nullptr);

    // Replaces every row; the list owns them.
    void setRows(const QList<QWidget*>& rows);
    QList<QWidget*> rows() const { return m_rows; }
    int rowCount() const { return int(m_rows.size()); }

private:
    QWidget* m_page;
    QVBoxLayout* m_column;
    QList<QWidget*> m_rows;
};
