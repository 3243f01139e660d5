#pragma once

#include <QList>
#include <QScrollArea>
#include <QStringList>

class QGridLayout;
class RichTextLabel;

// A pipe table on a card: a semibold header row on the raised colour, then the rows,
// every second one faintly tinted. Each row has exactly as many cells as the header; the
// card keeps its ideal width and scrolls sideways when wider than the space offered.
class TableBlock : public QScrollArea {
    Q_OBJECT
public:
    static constexpr qreal textSize = 12.5;

    TableBlock(const QStringList& header, const QList<QStringList>& rows, QWidget* parent = nullptr);

    void setTable(const QStringList& header, const QList<QStringList>& rows);
    const QStringList& header() const { return m_header; }
    const QList<QStringList>& rows() const { return m_rows; }

    // The cell shown at a row (0 is the header) and column, or none.
    RichTextLabel* cell(int row, int column) const;
    int shownRowCount() const;
    int shownColumnCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    class Grid;
    void rebuild();

    QStringList m_header;
    QList<QStringList> m_rows;
    Grid* m_grid = nullptr;
    QWidget* m_card = nullptr;
};
