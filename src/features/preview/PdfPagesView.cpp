/*
 * Shows a growing list of page images in a scroll area. The view owns the list and the column
 * widget paints from it, working out the places afresh from its width for both its height and its
 * painting. Adding a page or resizing the view therefore has to go through fitColumn(), which sets
 * the column's size.
 */
#include "features/preview/PdfPagesView.h"

#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Theme.h"

#include <QPainter>
#include <QResizeEvent>

namespace {

constexpr int margin = 14;
constexpr int gap = 10;

// The column of pages; as tall as the pages are at the width it is given.
class PageColumn : public QWidget {
public:
    PageColumn(const QList<QImage>& pages, QWidget* parent)
        : QWidget(parent)
        , m_pages(pages)
    {
    }

    // Each page's place at `width`.
    QList<QRect> layout(int width) const
    {
        QList<QRect> places;
        int y = margin;
        const int room = qMax(1, width - 2 * margin);
        for (const QImage& page : m_pages) {
            const qreal ratio = page.devicePixelRatio();
            // The page's width in logical pixels, the most it is shown at. An image 1200 pixels
            // wide at ratio 2 is 600; in a column of 428 the room is 400, so it is drawn 400 wide,
            // 14 from the left.
            const int natural = qRound(page.width() / ratio);
            const int w = qMin(room, natural);
            const int h = qMax(1, qRound(qreal(page.height()) * w / page.width()));
            places.append(QRect((width - w) / 2, y, w, h));
            y += h + gap;
        }
        return places;
    }

    int heightFor(int width) const
    {
        const QList<QRect> places = layout(width);
        // QRect::bottom() is the last row inside the rectangle, hence the 1. The gap added after
        // the last page is left out.
        return places.isEmpty() ? 2 * margin : places.last().bottom() + 1 + margin;
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QList<QRect> places = layout(width());
        for (int i = 0; i < places.size(); ++i) {
            if (places[i].intersects(event->rect()))
                p.drawImage(places[i], m_pages[i]);
        }
    }

private:
    // The view's own list, not a copy: pages appended there are seen here at the next layout.
    const QList<QImage>& m_pages;
};

} // namespace

PdfPagesView::PdfPagesView(QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(new PageColumn(m_pages, this));
    const auto restyle = [this] {
        QPalette p = viewport()->palette();
        p.setColor(QPalette::Window, Theme::raised.resolve(this));
        viewport()->setPalette(p);
        viewport()->setAutoFillBackground(true);
    };
    restyle();
    AppearanceFollower::follow(this, restyle);
}

void PdfPagesView::addPage(const QImage& page)
{
    m_pages.append(page);
    // The column grows by the page, which repaints it.
    fitColumn();
}

void PdfPagesView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fitColumn();
}

void PdfPagesView::fitColumn()
{
    // The constructor sets no other kind of widget, so the cast holds.
    auto* column = static_cast<PageColumn*>(widget());
    const int width = viewport()->width();
    // If the new height brings up the vertical scroll bar, the viewport narrows and resizeEvent()
    // fits the column again.
    column->resize(width, column->heightFor(width));
}
