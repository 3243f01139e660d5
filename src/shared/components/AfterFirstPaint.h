#pragma once

#include <functional>

class QWidget;

// Work that the first frame does not need waits for it: `work` runs once, from the event
// loop, after `widget` was first painted (its frame has then been handed to the screen).
// Nothing runs when the widget goes before its first paint.
namespace AfterFirstPaint {

void run(QWidget* widget, std::function<void()> work);

// For a view's own first work (starting git, say) that may be made before or long after
// its window's first frame: `work` runs once, behind what waits for that frame while
// something does (`run` was asked for the window and its paint has not come), else at the
// next turn of the event loop. Nothing runs when `widget` goes first.
void followWindow(QWidget* widget, std::function<void()> work);

} // namespace AfterFirstPaint
