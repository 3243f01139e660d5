#pragma once

#include "shared/math/MathBox.h"
#include "shared/math/MathLayout.h"

// Sets an environment's cells in rows and columns: each row at least as tall as a strut of
// the row height, columns as wide as their widest cell with each cell aligned in it, the
// rules between them, the whole centred on the math axis and enclosed in its delimiters.
class MathArray {
public:
    explicit MathArray(MathLayout& layout) : m_layout(layout) {}

    MathBox layout(const MathAtom& atom, MathLayout::Style style);

private:
    MathLayout& m_layout;
};
