#include "shared/theme/FocusFollower.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

namespace {

// Room kept between a widget brought into view and the scroll area's edge.
constexpr int kViewMargin = 12;

bool byKeyboard(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

// Text edits draw their own ring as part of their field.
bool wantsFrame(const QWidget* widget)
{
    return qobject_cast<const QAbstractScrollArea*>(widget) && !qobject_cast<const QTextEdit*>(widget)
        && !qobject_cast<const QPlainTextEdit*>(widget);
}

// A scroll area whose bars count pixels of its content: item views and text edits scroll
// by their own units and keep their own cursor or current item in view.
bool scrollsByPixels(const QAbstractScrollArea* area)
{
    return !qobject_cast<const QAbstractItemView*>(area) && !qobject_cast<const QTextEdit*>(area)
        && !qobject_cast<const QPlainTextEdit*>(area);
}

// The distance to scroll so that [low, high] shows inside [0, size]; what is taller than
// the view shows from its start.
int shiftInto(int low, int high, int size)
{
    const int top = kViewMargin;
    const int bottom = size - kViewMargin;
    if (high - low > bottom - top)
        return low <= top && high >= bottom ? 0 : low - top;
    if (low < top)
        return low - top;
    if (high > bottom)
        return high - bottom;
    return 0;
}

} // namespace

FocusFollower::FocusFollower(QObject* parent)
    : QObject(parent)
{
}

FocusFollower::~FocusFollower()
{
    delete m_frame;
}

QWidget* FocusFollower::framed() const
{
    return m_frame ? m_frame->widget() : nullptr;
}

void FocusFollower::bringIntoView(QWidget* widget)
{
    QWidget* inner = widget;
    for (QWidget* w = widget->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        if (!area || !area->viewport()->isAncestorOf(inner) || !scrollsByPixels(area))
            continue;
        const QRect r(inner->mapTo(area->viewport(), QPoint(0, 0)), inner->size());
        const QSize view = area->viewport()->size();
        if (const int dy = shiftInto(r.top(), r.bottom(), view.height()))
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + dy);
        if (const int dx = shiftInto(r.left(), r.right(), view.width()))
            area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() + dx);
        // The outer areas then bring in the inner one with the widget in its place.
        inner = area;
    }
}

bool FocusFollower::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (byKeyboard(reason)) {
            bringIntoView(widget);
            frame(wantsFrame(widget) ? widget : nullptr);
        } else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            frame(nullptr);
        }
    } else if (event->type() == QEvent::FocusOut && watched == framed()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            frame(nullptr);
    }
    return QObject::eventFilter(watched, event);
}

void FocusFollower::frame(QWidget* widget)
{
    if (framed() == widget)
        return;
    if (!widget) {
        disconnect(m_destroyed);
        if (m_frame)
            m_frame->setWidget(nullptr);
        return;
    }
    if (!m_frame)
        m_frame = new QFocusFrame;
    disconnect(m_destroyed);
    m_frame->setWidget(widget);
    // The frame holds the widget by a plain pointer: it lets go when the widget goes.
    m_destroyed = connect(widget, &QObject::destroyed, m_frame, [frame = m_frame] { frame->setWidget(nullptr); });
}
