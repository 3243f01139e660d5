#pragma once

#include "shared/math/MathBox.h"

class MathFont;

// Glyphs that grow: delimiters, radical signs and large operators upwards, wide accents
// and braces sideways. The smallest of the font's variants that reaches the size is taken;
// past the largest, the glyph is built from its assembly's pieces, the extenders repeated
// and the overlaps between pieces spread evenly.
class MathStretch {
public:
    // A glyph at least size tall (height plus depth), on its own baseline; an assembly
    // stands on the baseline.
    static MathBox vertical(const MathFont& font, quint32 glyph, qreal size, qreal scale);
    // A glyph at least width wide.
    static MathBox horizontal(const MathFont& font, quint32 glyph, qreal width, qreal scale);
    // The glyph as it is.
    static MathBox glyph(const MathFont& font, quint32 glyph, qreal scale);

    MathStretch() = delete;
};
