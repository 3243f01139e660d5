#pragma once

#include "shared/math/MathList.h"

#include <QString>

class MathReader;

// The environments a formula may hold: the matrix family, cases, aligned, and array with
// its column specification. Read from just after \begin{name} to the matching \end{name}
// into one array atom with its cells, column alignments, rules and delimiters.
class MathEnvironment {
public:
    static MathAtom read(MathReader& reader, const QString& name);

    MathEnvironment() = delete;
};
