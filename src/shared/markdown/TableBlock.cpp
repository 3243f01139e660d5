/*
 * Shows a table as a grid of non-wrapping RichTextLabel cells on a card inside a scroll area. The
 * header and rows are kept as given, and rebuild() turns them into labels, both at construction
 * and when setTable() brings different content. Grid paints the row bands behind the labels from
 * the geometry of its layout, so the bands follow the cells. The height is fixed from the card
 * after each rebuild, while the width may shrink below the card's.
 */
#include "shared/markdown/TableBlock.h"

#include "shared/markdown/RichTextLabel.h"
#include "shared/text/MarkdownParser.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Card.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/Theme.h"
#include "shared/theme/ThemedFormat.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>

namespace {

// Used for both the card and the clip of the bands, so that the corners of the header band follow
// the card's.
constexpr qreal kRadius = 8;

} // namespace

// The cells, with the header's and the odd rows' backgrounds painted behind them.
class TableBlock::Grid : public QWidget {
public:
    explicit Grid(QWidget* parent = nullptr) : QWidget(parent)
    {
        m_layout = new QGridLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        AppearanceFollower::follow(this, [this] { update(); });
    }

    QGridLayout* grid() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(Squircle::path(rect(), kRadius));
        for (int r = 0; r < m_layout->rowCount(); ++r) {
            if (r != 0 && r % 2 == 1)
                continue; // data rows at even positions of the table (the first, third, …) stay clear
            // Column 0 is enough to find a row's top and height. QGridLayout keeps its row count
            // when items are taken out, so a table that got shorter still has its old rows here;
            // they are empty, with no height, and their invalid rectangle skips them.
            const QRect cell = m_layout->cellRect(r, 0);
            if (!cell.isValid())
                continue;
            const QRectF band(0, cell.top(), width(), cell.height());
            // With a header and four rows, grid row 0 gets the full raised colour, rows 2 and 4
            // the half-opaque one, and rows 1 and 3 nothing.
            p.fillRect(band, (r == 0 ? Theme::raised : Theme::raised.opacity(0.5)).resolve(this));
        }
    }

private:
    QGridLayout* m_layout;
};

TableBlock::TableBlock(const QStringList& header, const QList<QStringList>& rows, QWidget* parent)
    : QScrollArea(parent)
    , m_header(header)
    , m_rows(rows)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_grid = new Grid;
    m_card = card(m_grid, kRadius, Theme::surface);
    row->addWidget(m_card);
    // The stretch takes the width left over, so that a narrow table is not pulled out to the full
    // width.
    row->addStretch(1);
    setWidget(strip);
    // Called directly, since setTable() would find the members equal to its arguments and return.
    // It measures m_card, so the card has to exist by now.
    rebuild();
}

void TableBlock::setTable(const QStringList& header, const QList<QStringList>& rows)
{
    // Equal content keeps the labels, and with them any selection the reader has made.
    if (header == m_header && rows == m_rows)
        return;
    m_header = header;
    m_rows = rows;
    rebuild();
}

void TableBlock::rebuild()
{
    QGridLayout* grid = m_grid->grid();
    // takeAt() hands over the item but leaves its widget alive under m_grid, so both are deleted.
    // Pointers obtained from cell() before a rebuild are dead after it.
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto addCell = [&](int r, int c, const QString& text, bool header) {
        auto* label = new RichTextLabel(m_grid);
        label->setWrapping(false);
        label->setContentsMargins(10, 6, 10, 6);
        QTextCharFormat base;
        base.setFont(Fonts::ui(textSize, header ? QFont::DemiBold : QFont::Normal), QTextCharFormat::FontPropertiesAll);
        ThemedFormat::setForeground(base, Theme::text, label);
        label->setFont(Fonts::ui(textSize));
        label->appendInline(MarkdownParser::inlineRuns(text), base);
        grid->addWidget(label, r, c, Qt::AlignLeft | Qt::AlignTop);
    };
    // The header alone sets the column count. Under a header of three, a row of two gets an empty
    // third cell, and a row of five shows its first three, though rows() still returns all five.
    const int columns = int(m_header.size());
    for (int c = 0; c < columns; ++c)
        addCell(0, c, m_header[c], true);
    for (int r = 0; r < m_rows.size(); ++r) {
        for (int c = 0; c < columns; ++c)
            addCell(r + 1, c, c < m_rows[r].size() ? m_rows[r][c] : QString(), false);
    }
    // The layouts above cache the grid's old size until they hear of the new cells.
    grid->invalidate();
    m_grid->updateGeometry();
    m_card->updateGeometry();
    // Read only after the invalidations above, or the height would be that of the previous cells.
    setFixedHeight(m_card->sizeHint().height());
    updateGeometry();
    m_grid->update();
}

RichTextLabel* TableBlock::cell(int row, int column) const
{
    // A position outside the grid has no item and gives null.
    QLayoutItem* item = m_grid->grid()->itemAtPosition(row, column);
    return item ? qobject_cast<RichTextLabel*>(item->widget()) : nullptr;
}

// Counted from the data because the grid may still hold emptied rows. Without a header there are
// no columns, hence no cells, whatever m_rows holds.
int TableBlock::shownRowCount() const { return m_header.isEmpty() ? 0 : int(m_rows.size()) + 1; }
int TableBlock::shownColumnCount() const { return int(m_header.size()); }

QSize TableBlock::sizeHint() const { return QSize(m_card->sizeHint().width(), m_card->sizeHint().height()); }
// A zero minimum width lets the surrounding layout make the table narrower than its card, which
// then scrolls instead of widening the page.
QSize TableBlock::minimumSizeHint() const { return QSize(0, m_card->sizeHint().height()); }
