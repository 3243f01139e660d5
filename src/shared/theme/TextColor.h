#pragma once

#include "shared/theme/ThemeColor.h"

class QWidget;

// The colour of a widget's text: a label's, a button's, a field's. It is resolved for the
// appearance the widget draws in, and again whenever that appearance changes (through
// AppearanceFollower), so a caller sets it once, and again only to give another colour.
namespace TextColor {

void set(QWidget* widget, const ThemeColor& color);

} // namespace TextColor
