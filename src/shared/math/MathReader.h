#pragma once

#include "shared/math/MathLexer.h"
#include "shared/math/MathList.h"
#include "shared/math/MathSymbols.h"

#include <QString>

// Reads tokens into math lists, command by command; what it cannot read is a Failure
// thrown to the parser, which turns it into the formula's error.
class MathReader {
public:
    struct Failure {
        QString message;
    };
    [[noreturn]] static void fail(const QString& message);

    // What ends the list being read, besides the end of the source.
    struct Stops {
        bool brace = false;   // the } of a group
        bool bracket = false; // the ] of an optional argument
        bool right = false;   // \middle or \right
        bool cells = false;   // &, \\ or \end of an environment
    };

    explicit MathReader(const QString& source) : m_lexer(source) {}

    MathList list(Stops stops);
    // One argument: a group in braces or a single token.
    MathList argument(const QString& owner);
    // The text of a group in braces, unread.
    QString rawGroup(const QString& owner);
    MathLexer& lexer() { return m_lexer; }
    // An environment's grid, its rows by its widest row: counted against the formula's
    // limit before anything is laid out.
    void addCells(qsizetype cells);

    // Formulas come from outside and are typeset on the GUI thread: past these, the source
    // stands in. Every atom and cell costs at least one token, so the token count bounds
    // the layout's work; the grid counts empty cells too, which short rows leave and which
    // are drawn all the same.
    static constexpr qsizetype maxTokens = 3000;
    static constexpr qsizetype maxCells = 2500;

private:
    void command(const QString& name, MathList& list);
    bool stacking(const QString& name, MathAtom& atom);
    void scripts(MathList& list, bool superscript);
    void primes(MathList& list);
    MathAtom symbol(char32_t character, MathClass cls);
    MathAtom character(char32_t character);
    MathAtom text(const QString& name, MathSymbols::Alphabet alphabet);
    char32_t delimiter(const QString& owner);
    MathList inAlphabet(MathSymbols::Alphabet alphabet, const QString& owner);

    static constexpr int maxDepth = 64;
    class Nesting {
    public:
        explicit Nesting(int& depth);
        ~Nesting();

    private:
        int& m_depth;
    };

    MathLexer m_lexer;
    int m_depth = 0;
    qsizetype m_cells = 0;
    MathSymbols::Alphabet m_alphabet = MathSymbols::Alphabet::math;
};
