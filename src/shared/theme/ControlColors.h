#pragma once

#include "shared/theme/ColorScheme.h"

#include <QColor>

// The colours the application's style draws stock controls with, derived from the theme.
// The theme's own border is made for cards on the canvas and is too faint around a field;
// the accent as the desktop gives it can be too light for white text.
namespace ControlColors {

// WCAG contrast ratio of two opaque colours, from 1 to 21.
double contrast(const QColor& a, const QColor& b);

// A translucent colour as it shows over an opaque one.
QColor over(const QColor& top, const QColor& below);

// The accent as a fill under white text: the accent itself when white reads on it at
// 4.5:1, else the same hue made just dark enough that it does.
QColor accentFill(const QColor& accent);

// The text colour that reads at 4.5:1 on `background`: `text` itself where it does, else
// the same hue moved away from the background just far enough.
QColor readable(const QColor& text, const QColor& background);
// Of the backgrounds text sits on, the one that gives light text (dark appearance) or dark
// text (light appearance) the least contrast: text readable on it reads on all of them.
QColor faintestGround(ColorScheme scheme);

// The 1 px outline of buttons, menus and segmented choices.
QColor border(ColorScheme scheme);
// A text field's outline: it alone shows where the field is, so it reads at 3:1 against
// the field's fill and the backgrounds around it.
QColor fieldBorder(ColorScheme scheme);
// The fill of a plain button and of a segmented choice's track.
QColor buttonFill(ColorScheme scheme);
// The fill of a text field.
QColor fieldFill(ColorScheme scheme);
// The raised fill of the chosen one among joined choices (a segment, a tab); in light it
// needs the border around it to stand out.
QColor chosenFill(ColorScheme scheme);
// Laid over a fill under the pointer and while pressed.
QColor hoverTint(ColorScheme scheme);
QColor pressedTint(ColorScheme scheme);

// The keyboard focus ring: the accent, lightened (dark) or darkened (light) in its own hue
// just enough to stand at 3:1 against every background and control fill it sits on.
QColor focusRing(ColorScheme scheme);
// The same from a given accent.
QColor focusRing(ColorScheme scheme, const QColor& accent);
// Where the ring meets a fill it does not stand out from (the accent fill of a prominent
// button), a second line inside the ring in white or the dark canvas, whichever reads on
// that fill; invalid where the ring alone already reads on it.
QColor focusHalo(const QColor& fill, ColorScheme scheme);

} // namespace ControlColors
