/*
 * Filters the events of a widget tree and redirects vertical wheel turns to an outer scroll bar.
 * watch() installs the filter down the tree, and ChildAdded events extend it to widgets that
 * arrive later. For a wheel event, eventFilter() asks targetFor() for a scroll area and sends its
 * bar a rebuilt event.
 */
#include "shared/components/WheelPassThrough.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QChildEvent>
#include <QScrollBar>
#include <QWheelEvent>

WheelPassThrough::WheelPassThrough(QWidget* root)
    : QObject(root)
    , m_root(root)
{
    watch(root);
}

void WheelPassThrough::install(QWidget* root)
{
    // One watcher per root: a repeated call finds the first among the root's direct children and
    // does nothing.
    if (root && !root->findChild<WheelPassThrough*>(QString(), Qt::FindDirectChildrenOnly))
        new WheelPassThrough(root);
}

void WheelPassThrough::watch(QObject* object)
{
    if (!object->isWidgetType() && object != m_root)
        return;
    object->installEventFilter(this);
    for (QObject* child : object->children()) {
        if (child->isWidgetType())
            watch(child);
    }
}

QAbstractScrollArea* WheelPassThrough::targetFor(const QWidget* widget)
{
    // Starts at the parent, so a scroll area passed in is never its own target.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        if (area && area->verticalScrollBar()->maximum() > area->verticalScrollBar()->minimum())
            return area;
    }
    return nullptr;
}

bool WheelPassThrough::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType())
            watch(child);
        return false;
    }
    if (event->type() != QEvent::Wheel)
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint angle = wheel->angleDelta();
    const QPoint pixels = wheel->pixelDelta();
    // Pixel deltas decide only when the angle delta is null. An angle of (30, -120) is vertical,
    // and a tie counts as vertical too.
    const bool vertical = !angle.isNull() ? qAbs(angle.y()) >= qAbs(angle.x()) : qAbs(pixels.y()) >= qAbs(pixels.x());
    if (!vertical || wheel->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    // The search starts from the root, not the watched child, so scroll areas inside the tree are
    // passed over.
    QAbstractScrollArea* area = targetFor(m_root);
    if (!area)
        return false;
    QWidget* bar = area->verticalScrollBar();
    const QPointF position = bar->mapFromGlobal(wheel->globalPosition());
    // The sideways part is dropped, and the position is given in the bar's own coordinates.
    QWheelEvent forwarded(position, wheel->globalPosition(), QPoint(0, pixels.y()), QPoint(0, angle.y()), wheel->buttons(),
                          wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(),
                          wheel->pointingDevice());
    QApplication::sendEvent(bar, &forwarded);
    Q_UNUSED(watched);
    // Stops the original event, so the widget under the pointer does not handle the turn as well.
    return true;
}
