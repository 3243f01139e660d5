#pragma once

#include <QList>

#include <functional>

class QWidget;

// F6 and Shift+F6 move the focus to the window's next or previous region (sidebar, chat,
// inspector) and round, as in other desktop applications: the way out of a field that
// keeps Tab, and a quick way across the window without Tabbing through every control.
namespace RegionFocus {

struct Region {
    QWidget* area = nullptr;
    // What takes the focus on entering; without one, the area's first focusable widget.
    QWidget* entry = nullptr;
    // A part of the area that Tab reaches after the rest of it (the composer under the
    // transcript, whatever order its widgets were made in).
    QWidget* last = nullptr;
};

// The regions are asked for at each press, in order; those off screen are passed over.
void install(QWidget* window, std::function<QList<Region>()> regions);

// One step from the region that holds the focus; from outside them all, to the first (or
// the last, going back).
void step(const QList<Region>& regions, bool forward);

// One Tab step in the window's reading order: region by region, each region's `last` part
// after the rest of it, and what lies outside every region (the tool bar) at the end; inside
// each, the order of the focus chain. Rows made on demand join the chain at its end, so the
// chain alone would put them after the whole window. False when the focus is not in `window`.
bool tab(QWidget* window, const QList<Region>& regions, bool forward);

} // namespace RegionFocus
