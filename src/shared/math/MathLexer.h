#pragma once

#include <QString>

#include <string>

// Cuts a formula's source into TeX's tokens: control sequences (\frac, \, and \\), braces,
// script marks, alignment tabs and single characters. Spaces between tokens carry no
// meaning in math and are skipped; % starts a comment to the end of the line.
class MathLexer {
public:
    struct Token {
        enum class Type { end, command, character, open, close, superscript, subscript, tab };
        Type type = Type::end;
        QString name;         // command: its name without the backslash
        char32_t character = 0;
        qsizetype position = 0;
    };

    explicit MathLexer(const QString& source);

    Token next();
    Token peek();
    // The characters up to the brace that closes an opening one just read, braces kept
    // balanced inside; false when the source ends first.
    bool readBalanced(QString* text);
    bool atEnd();
    // Tokens taken by next() so far; peek() takes none.
    qsizetype taken() const { return m_taken; }

private:
    void skipBlanks();

    std::u32string m_source;
    size_t m_position = 0;
    qsizetype m_taken = 0;
};
