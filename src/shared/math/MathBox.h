#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

#include <vector>

class MathFont;

// A laid-out piece of a formula: its width, its height above and depth below the baseline,
// and what it draws, as glyphs and filled rectangles placed relative to its origin (the
// left end of its baseline; x grows rightwards, y downwards). Lengths are in the math
// font's units at the formula's size: one em is the font's units per em.
struct MathBox {
    struct Glyph {
        quint32 glyph = 0;
        qreal x = 0;
        qreal y = 0;     // of the glyph's baseline
        qreal scale = 1; // script sizes draw the glyph smaller
    };

    qreal width = 0;
    qreal height = 0;
    qreal depth = 0;
    // For what follows a lone character: the italic correction, and where an accent sits.
    qreal italic = 0;
    qreal topAccent = qQNaN(); // none: the middle of the box
    bool single = false;  // one character: scripts attach to the glyph, not to the box

    std::vector<Glyph> glyphs;
    std::vector<QRectF> rules;

    // Adds what other draws, its origin moved to (x, y).
    void add(const MathBox& other, qreal x, qreal y);
    // Appends other on the baseline after what is here, shifted down by y.
    void append(const MathBox& other, qreal y = 0);

    // The image of the box: transparent, exactly its size at scale pixels per font unit and
    // the device pixel ratio, every pixel in the colour with only its alpha varying.
    QImage render(const MathFont& font, const QColor& color, qreal scale, qreal devicePixelRatio) const;
};
