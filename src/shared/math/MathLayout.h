#pragma once

#include "shared/math/MathBox.h"
#include "shared/math/MathList.h"

#include <QString>

#include <map>
#include <tuple>
#include <variant>

class MathFont;

// Sets a math list into a box by TeX's rules for math, with the font's MATH constants in
// place of TeX's font parameters: the four styles and their cramped forms, script shifts,
// fractions, radicals, operator limits, growing delimiters and the spacing between atom
// classes.
class MathLayout {
public:
    // level: 0 display, 1 text, 2 script, 3 scriptscript.
    struct Style {
        int level = 1;
        bool cramped = false;

        Style sup() const { return {level <= 1 ? 2 : 3, cramped}; }
        Style sub() const { return {level <= 1 ? 2 : 3, true}; }
        Style numerator() const { return {level == 0 ? 1 : level == 1 ? 2 : 3, cramped}; }
        Style denominator() const { return {numerator().level, true}; }
        Style crampedForm() const { return {level, true}; }
    };

    explicit MathLayout(const MathFont& font) : m_font(font) {}

    // The box, or the reason the list cannot be set (a character the font lacks).
    std::variant<MathBox, QString> layout(const MathList& list, bool display);

    MathBox list(const MathList& list, Style style);
    MathBox atom(const MathAtom& atom, Style style);

    qreal scale(Style style) const;
    // A MATH constant at the style's size.
    qreal constant(int which, Style style) const;
    qreal em(Style style) const;
    quint32 glyphOf(char32_t character) const;
    // A delimiter at least size tall, centred on the axis; '.' (0) is an empty space.
    MathBox delimiter(char32_t character, qreal size, Style style) const;
    // The size a delimiter takes to enclose material this high and deep.
    qreal delimiterSize(qreal height, qreal depth, Style style) const;

private:
    MathBox symbol(const MathAtom& atom, Style style);
    MathBox word(const QString& text, Style style);
    MathBox scripts(MathBox nucleus, const MathAtom& atom, Style style);
    MathBox limits(MathBox nucleus, const MathAtom& atom, Style style);
    MathBox leftRight(const MathAtom& atom, Style style);

    const MathFont& m_font;
    qreal m_middleSize = -1; // while a \left … \right is set again with its \middle sizes known
    std::map<std::tuple<const MathAtom*, int, bool>, MathBox> m_enclosures;
};
