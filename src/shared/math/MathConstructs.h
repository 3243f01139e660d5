#pragma once

#include "shared/math/MathBox.h"
#include "shared/math/MathLayout.h"

class MathFont;

// The constructions that stack material: fractions and binomials, radicals, accents, the
// bars and braces over and under a formula, frames, stacked labels and struck symbols, each set by TeX's rules with the font's MATH
// constants, on top of the lists that the layout sets.
class MathConstructs {
public:
    MathConstructs(MathLayout& layout, const MathFont& font) : m_layout(layout), m_font(font) {}

    MathBox fraction(const MathAtom& atom, MathLayout::Style style);
    MathBox radical(const MathAtom& atom, MathLayout::Style style);
    MathBox accent(const MathAtom& atom, MathLayout::Style style);
    MathBox bar(const MathAtom& atom, MathLayout::Style style);
    MathBox brace(const MathAtom& atom, MathLayout::Style style);
    MathBox boxed(const MathAtom& atom, MathLayout::Style style);
    MathBox stack(const MathAtom& atom, MathLayout::Style style);
    MathBox negated(const MathAtom& atom, MathLayout::Style style);

private:
    MathLayout& m_layout;
    const MathFont& m_font;
};
