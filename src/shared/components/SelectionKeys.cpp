/*
 * Handles the two keys in two stages: claim() accepts the override Qt sends before it tries
 * shortcuts, so the press then arrives as an ordinary key event, and press() runs the matching
 * callback.
 */
#include "shared/components/SelectionKeys.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace SelectionKeys {

bool claim(QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!key->matches(QKeySequence::Copy) && !key->matches(QKeySequence::SelectAll))
        return false;
    event->accept();
    return true;
}

bool press(QKeyEvent* event, const std::function<void()>& copy, const std::function<void()>& selectAll)
{
    // matches() compares with the platform's own bindings for the key.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return true;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return true;
    }
    return false;
}

} // namespace SelectionKeys
