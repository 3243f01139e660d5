#pragma once

#include <QString>

#include <vector>

// A parsed formula: a list of atoms, each with its class (which sets the spacing around
// it) and its kind (which sets how it is laid out), nested as TeX's math lists are.
enum class MathClass { ord, op, bin, rel, open, close, punct, inner };

struct MathAtom;
using MathList = std::vector<MathAtom>;

// One cell column of an array: its alignment and the rules around it.
struct MathColumn {
    char align = 'c'; // 'l', 'c' or 'r'
    bool ruleBefore = false;
};

struct MathAtom {
    enum class Kind {
        symbol,    // text: one character from the math font
        word,      // text: upright characters set as one unit (\text, operator names)
        group,     // body: a sub-formula in braces
        fraction,  // body and second: numerator and denominator
        radical,   // body: radicand, second: index (may be empty)
        accent,    // body: base, character: the accent
        overline,  // body
        underline, // body
        leftRight, // body, with delimiters left, middles (in body as middle atoms) and right
        middle,    // character: a delimiter stretched like its enclosing \left and \right
        bigDelim,  // character at a fixed size (size)
        space,     // size in mu (math units, an eighteenth of an em)
        styled,    // body in a fixed style (style)
        array,     // cells, columns and their layout; delimiters left and right
        brace,     // body with a brace over (over true) or under it; its label is a script
        boxed,     // body in a frame
        stack,     // body, with second over it (over true) or under it
        negated,   // body (one atom) with a slash through it
    };

    Kind kind = Kind::symbol;
    MathClass cls = MathClass::ord;
    QString text;
    char32_t character = 0;
    char32_t left = 0;  // 0: none ('.' in the source)
    char32_t right = 0;
    MathList body;
    MathList second;
    MathList sup;
    MathList sub;
    bool hasSup = false;
    bool hasSub = false;
    // Large operators: -1 as the style wants, 0 scripts beside, 1 limits above and below.
    int limits = -1;
    bool largeOperator = false;
    bool rule = true;  // fraction bar (false for \binom)
    bool over = true;
    bool stretchy = false; // wide accents
    int style = -1; // styled, fractions, array cells: 0 display, 1 text, 2 script, 3 scriptscript
    qreal size = 0;     // space (mu) or bigDelim (em of the delimiter's height)
    // Arrays: rows of cells, the columns' alignments and rules, the space between columns
    // in em (outerPadding: half of it also before the first and after the last), the row
    // height as a multiple of the normal one, extra space between rows in em, the space
    // after each row, and a rule above each row (one more for below the last).
    std::vector<std::vector<MathList>> cells;
    std::vector<MathColumn> columns;
    bool ruleAfterLast = false;
    qreal columnGap = 0;
    bool outerPadding = false;
    qreal stretch = 1;
    qreal jot = 0;
    std::vector<qreal> rowSpace;
    std::vector<bool> hlines;
    bool alignedPairs = false; // aligned: right, left, right, left … with no gap inside a pair
};
