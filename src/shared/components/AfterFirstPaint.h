#pragma once

#include <functional>

class QWidget;

// Work that the first frame does not need waits for it: `work` runs once, from the event
// loop, after `widget` was first painted (its frame has then been handed to the screen).
// Nothing runs when the widget goes before its first paint.
namespace AfterFirstPaint {

void run(QWidget* widget, std::function<void()> work);

} // namespace AfterFirstPaint
