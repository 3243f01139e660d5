#pragma once

#include "shared/math/MathBox.h"
#include "shared/math/MathTypesetter.h"

#include <variant>

// The application's own typesetter: the formula is parsed, set into boxes by TeX's rules
// with the OpenType math font, and drawn into an image. The font is read on the first
// formula, not before.
class TexTypesetter : public MathTypesetter {
public:
    // Larger images are refused rather than allocated: a side longer than maxSide device
    // pixels, or more than maxPixels device pixels in all. A long formula may be wide; a
    // big one is no use on screen and costs a gigabyte. The area is counted in device
    // pixels whatever the pixel ratio, so that the largest image still fits the formula
    // cache several times over: on a screen of twice the density the largest formula is
    // half as large on screen, instead of four times the memory and typeset on every draw.
    static constexpr int maxSide = 16384;
    static constexpr qint64 maxPixels = 2048 * 2048;

    Result typeset(const QString& latex, qreal fontSize, const QColor& color, Style style) override;

    // The formula's box in font units (the font's units per em to one em), or the reason
    // it cannot be set.
    static std::variant<MathBox, Error> layout(const QString& latex, Style style);
    // Font units to logical pixels at a font size in points.
    static qreal unitScale(qreal fontSize);
    // The device pixel ratio images are drawn at: the primary screen's.
    static qreal devicePixelRatio();
};
