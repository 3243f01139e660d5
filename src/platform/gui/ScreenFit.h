#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Keeps a new top-level window, its window manager's title bar and borders included,
// inside the part of its screen that panels leave free. The size a window is given
// before it is shown covers only its contents: the frame comes later, from the window
// manager, and a window sized to the whole free height would reach below the screen.
namespace ScreenFit {

// Where a window whose frame is `frame`, `margins` of it being the window manager's,
// goes so that the frame lies within `available`: shrunk to fit, never below `minimum`
// contents, and moved in. A frame that cannot fit keeps its top left corner, and so its
// title bar, on the screen. Gives the contents' rectangle, in the same coordinates.
QRect fitted(const QRect& frame, const QMargins& margins, const QRect& available, const QSize& minimum);

// Watches `window`, about to be shown, until the window manager has framed it, and then
// fits it once into its screen's available geometry; what the user does with the window
// afterwards is left alone.
void fitWhenFramed(QWidget* window);

} // namespace ScreenFit
