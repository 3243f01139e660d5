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

} // namespace SelectionKeys
