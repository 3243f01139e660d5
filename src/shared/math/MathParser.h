#pragma once

#include "shared/math/MathList.h"

#include <QString>

#include <variant>

// Reads a formula's LaTeX source into a math list. Only the commands and environments it
// knows are accepted: anything else, unbalanced braces, a \left without its \right or an
// empty source is an error with a short reason, so that nothing is ever drawn in part.
class MathParser {
public:
    struct Error {
        QString message;
    };

    static std::variant<MathList, Error> parse(const QString& source);

    MathParser() = delete;
};
