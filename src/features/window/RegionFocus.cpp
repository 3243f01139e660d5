/*
 * Moves the keyboard focus through a window by whole regions or by single Tab steps. install binds
 * F6 and Shift+F6 to step, which finds the region holding the focus and enters the nearest other
 * one for which entryOf has a widget. tab walks the window's focus chain instead, ranks each stop
 * by its region and sorts by rank, then by chain position. Nothing is remembered between calls:
 * the current place is read from QApplication::focusWidget().
 */
#include "features/window/RegionFocus.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include <algorithm>
#include <compare>
#include <optional>
#include <utility>

namespace RegionFocus {

namespace {

// StrongFocus and WheelFocus include the TabFocus bit and pass; ClickFocus alone does not.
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
    // The focus chain is a ring through the whole window, so the walk skips widgets of other
    // regions and ends on coming back to the area.
    for (QWidget* w = region.area->nextInFocusChain(); w && w != region.area; w = w->nextInFocusChain()) {
        if (region.area->isAncestorOf(w) && takesFocus(w))
            return w;
    }
    return nullptr;
}

// Where `w` stands in the reading order: its region's place, then whether it is in the
// region's last part; outside every region, after them all.
int rank(const QWidget* w, const QList<Region>& regions)
{
    for (qsizetype i = 0; i < regions.size(); ++i) {
        const Region& region = regions.at(i);
        if (!region.area || (region.area != w && !region.area->isAncestorOf(w)))
            continue;
        const bool inLast = region.last && (region.last == w || region.last->isAncestorOf(w));
        // Two ranks per region: the second region gives 2, its last part 3, and with three regions
        // a widget outside them all gets 6.
        return int(i) * 2 + (inLast ? 1 : 0);
    }
    return int(regions.size()) * 2;
}

// A folded sidebar keeps its widgets visible at no width: Tab passes them over.
bool folded(const QWidget* w, const QList<Region>& regions)
{
    for (const Region& region : regions) {
        if (region.area && region.area->width() <= 0 && (region.area == w || region.area->isAncestorOf(w)))
            return true;
    }
    return false;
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
        // Round to the start without finding another region to enter: the focus stays.
        if (i == current)
            break;
        if (QWidget* entry = entryOf(regions.at(i))) {
            entry->setFocus(Qt::ShortcutFocusReason);
            return;
        }
    }
}

bool tab(QWidget* window, const QList<Region>& regions, bool forward)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != window)
        return false;
    struct Stop {
        int rank;
        int chain;
        QWidget* widget;
        auto operator<=>(const Stop& other) const { return std::pair(rank, chain) <=> std::pair(other.rank, other.chain); }
        bool operator==(const Stop& other) const { return rank == other.rank && chain == other.chain; }
    };
    QList<Stop> stops;
    std::optional<Stop> here;
    int chain = 0;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain(), ++chain) {
        // Noted even if the focused widget is no stop itself, so that Tab goes on from its place.
        if (w == focus)
            here = Stop{rank(w, regions), chain, w};
        if (w->window() == window && takesFocus(w) && !w->focusProxy() && !folded(w, regions))
            stops.append({rank(w, regions), chain, w});
    }
    // The walk leaves out the window itself, so a focus on it ends here too.
    if (!here || stops.isEmpty())
        return false;
    std::sort(stops.begin(), stops.end());
    // The first stop after the focus (before it, going back), round the end.
    const auto after = std::upper_bound(stops.cbegin(), stops.cend(), *here);
    // With stops (0,4), (0,9) and (2,1) and the focus on (0,9), this finds (0,9) and going back
    // takes (0,4); `after` is (2,1).
    const auto at = std::lower_bound(stops.cbegin(), stops.cend(), *here);
    const Stop& next = forward ? (after == stops.cend() ? stops.first() : *after)
                               : (at == stops.cbegin() ? stops.last() : *(at - 1));
    next.widget->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace RegionFocus
