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
};

// The regions are asked for at each press, in order; those off screen are passed over.
void install(QWidget* window, std::function<QList<Region>()> regions);

// One step from the region that holds the focus; from outside them all, to the first (or
// the last, going back).
void step(const QList<Region>& regions, bool forward);

} // namespace RegionFocus
