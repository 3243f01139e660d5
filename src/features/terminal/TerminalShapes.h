#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// Box drawing, block elements and braille, drawn as shapes instead of taken from a font.
// A font's box lines rarely reach the edges of the cell the grid gives them, so a drawn
// box falls apart into pieces; shapes computed from the cell itself, on the device's
// pixels, join their neighbours at any font size and pixel ratio.
namespace TerminalShapes {

// Whether the character is one of them. The dentistry corner U+23BF joins them: agents
// hang a tool's result from its call with it, as a tree's corner.
constexpr bool drawn(char16_t c)
{
    return (c >= 0x2500 && c <= 0x259F) || (c >= 0x2800 && c <= 0x28FF) || c == 0x23BF;
}

// Draws the character over the whole cell (in the painter's logical pixels) in that colour.
void draw(QPainter& painter, char16_t c, const QRectF& cell, const QColor& color);

} // namespace TerminalShapes
