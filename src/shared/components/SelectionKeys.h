#pragma once

#include <functional>

class QEvent;
class QKeyEvent;

// Copy and Select All belong to a view with a selection of its own even where a menu or a
// window action holds the same keys.
namespace SelectionKeys {

// From a view's event(): accepts a shortcut override for Copy or Select All, so that the
// keys reach the view's keyPressEvent; true when it did, and the event is handled.
bool claim(QEvent* event);

// From a view's keyPressEvent: Copy and Select All run the view's own; false for any
// other key, which the view passes on.
bool press(QKeyEvent* event, const std::function<void()>& copy, const std::function<void()>& selectAll);

} // namespace SelectionKeys
