#include "shared/components/TopLeadingScroll.h"

#include <QEvent>
#include <QScrollBar>

TopLeadingScroll::TopLeadingScroll(QWidget* content, QWidget* parent)
    : QScrollArea(parent)
{
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    // A content without a layout of its own reports a new size hint to its parent, the
    // viewport.
    viewport()->installEventFilter(this);
    if (content) {
        content->installEventFilter(this);
        fit();
    }
}

void TopLeadingScroll::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fit();
}

bool TopLeadingScroll::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == widget() || watched == viewport()) && event->type() == QEvent::LayoutRequest)
        fit();
    return QScrollArea::eventFilter(watched, event);
}

void TopLeadingScroll::fit()
{
    QWidget* w = widget();
    if (!w)
        return;
    // The content's own size when that is larger, else the visible area; the scroll
    // bars the first pass adds take space, so measure again once.
    for (int pass = 0; pass < 2; ++pass) {
        const QSize visible = maximumViewportSize()
            - QSize(verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0,
                    horizontalScrollBar()->isVisible() ? horizontalScrollBar()->height() : 0);
        const QSize ideal = w->sizeHint().expandedTo(w->minimumSizeHint()).expandedTo(w->minimumSize());
        const QSize size = ideal.expandedTo(visible).boundedTo(w->maximumSize());
        if (w->size() != size)
            w->resize(size);
    }
}
