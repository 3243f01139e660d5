#include "features/window/RegionFocus.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace RegionFocus {

namespace {

bool takesFocus(const QWidget* w)
{
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

QWidget* entryOf(const Region& region)
{
    // A folded sidebar stays visible at no width.
    if (!region.area || !region.area->isVisible() || region.area->width() <= 0)
        return nullptr;
    if (region.entry && takesFocus(region.entry))
        return region.entry;
    if (takesFocus(region.area))
        return region.area;
    for (QWidget* w = region.area->nextInFocusChain(); w && w != region.area; w = w->nextInFocusChain()) {
        if (region.area->isAncestorOf(w) && takesFocus(w))
            return w;
    }
    return nullptr;
}

} // namespace

void install(QWidget* window, std::function<QList<Region>()> regions)
{
    for (const bool forward : {true, false}) {
        auto* shortcut = new QShortcut(forward ? QKeySequence(Qt::Key_F6) : QKeySequence(Qt::SHIFT | Qt::Key_F6), window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, [regions, forward] { step(regions(), forward); });
    }
}

void step(const QList<Region>& regions, bool forward)
{
    const qsizetype count = regions.size();
    if (count == 0)
        return;
    QWidget* focus = QApplication::focusWidget();
    qsizetype current = -1;
    for (qsizetype i = 0; focus && i < count; ++i) {
        QWidget* area = regions.at(i).area;
        if (area && (area == focus || area->isAncestorOf(focus)))
            current = i;
    }
    for (qsizetype n = 1; n <= count; ++n) {
        qsizetype i = 0;
        if (current < 0)
            i = forward ? n - 1 : count - n;
        else
            i = ((current + (forward ? n : -n)) % count + count) % count;
        if (i == current)
            break;
        if (QWidget* entry = entryOf(regions.at(i))) {
            entry->setFocus(Qt::ShortcutFocusReason);
            return;
        }
    }
}

} // namespace RegionFocus
