#pragma once

#include "shared/math/MathList.h"

#include <QString>

#include <optional>

// The commands and characters a formula may use: what each stands for in the math font
// and its atom class, and the letter styles (\mathbb, \mathcal, …) as Unicode's
// mathematical alphanumeric characters.
class MathSymbols {
public:
    struct Symbol {
        char32_t character = 0;
        MathClass cls = MathClass::ord;
    };
    enum class Alphabet { math, roman, bold, italic, boldItalic, blackboard, script, fraktur, sansSerif, monospace };
    struct Operator {
        char32_t character = 0; // large operators
        QString name;           // named functions, set upright
        int limits = -1;        // -1 above and below in display style, 0 beside
    };

    // \alpha, \leq, \to, \{ …: the symbol a command names.
    static std::optional<Symbol> command(const QString& name);
    // A character typed in the formula itself: its class, and what it is drawn as
    // (- as a minus sign, * as an asterisk operator); none when it has no meaning.
    static std::optional<Symbol> character(char32_t character);
    // \sum, \int, \lim, \sin …
    static std::optional<Operator> largeOperator(const QString& name);
    // \hat, \vec, \widehat …: the accent's character, and whether it grows with its base.
    static std::optional<std::pair<char32_t, bool>> accent(const QString& name);
    // The character in a letter style; the character itself when the style leaves it be,
    // 0 when the style has no form of it.
    static char32_t styled(char32_t character, Alphabet alphabet);
    // The character with a stroke through it (≠ for =), 0 when Unicode has none.
    static char32_t negated(char32_t character);
    // A delimiter that \left, \right, \middle and \big… take: a character or a command.
    static std::optional<char32_t> delimiter(const QString& token, bool isCommand);

    MathSymbols() = delete;
};
