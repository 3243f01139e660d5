/*
 * Turns the source of an environment into a single array atom. The name settles the delimiters,
 * gaps, cell style and perhaps the columns; the reader then delivers one cell at a time, and the
 * token after it decides whether the row goes on, ends, or closes the environment. Row spaces and
 * rules are taken between rows in source order, and columns that were not given are filled in at
 * the end from the widest row.
 */
#include "shared/math/MathEnvironment.h"

#include "shared/math/MathReader.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

using Token = MathLexer::Token;
using T = Token::Type;

// An array's columns: l, c and r, with | for a rule between them.
std::vector<MathColumn> columnSpec(const QString& spec, bool* ruleAfterLast)
{
    std::vector<MathColumn> columns;
    // Holds a | until the next column letter claims it; one still pending at the end belongs after
    // the last column. Thus l|c| gives l without a rule, c with one, and a rule after the last.
    bool rule = false;
    for (const QChar c : spec) {
        if (c.isSpace())
            continue;
        if (c == u'|') {
            rule = true;
        } else if (c == u'l' || c == u'c' || c == u'r') {
            columns.push_back({char(c.toLatin1()), rule});
            rule = false;
        } else {
            MathReader::fail(u"The column type %1 is not supported."_s.arg(c));
        }
    }
    if (columns.empty())
        MathReader::fail(u"The array has no columns."_s);
    *ruleAfterLast = rule;
    return columns;
}

// The space after a row break, as in \\[4pt]: its length in em.
qreal rowSpace(MathReader& reader)
{
    MathLexer& lexer = reader.lexer();
    // Peeked first, so that without a [ the token stays for the next cell.
    const Token open = lexer.peek();
    if (open.type != T::character || open.character != u'[')
        return 0;
    lexer.next();
    QString text;
    for (Token t = lexer.next(); !(t.type == T::character && t.character == u']'); t = lexer.next()) {
        if (t.type != T::character)
            MathReader::fail(u"A row's extra space must be a length."_s);
        text += QString::fromUcs4(&t.character, 1);
    }
    static const QHash<QString, qreal> units = {{u"em"_s, 1}, {u"ex"_s, 0.43}, {u"pt"_s, 0.1}, {u"mm"_s, 0.285},
                                                {u"cm"_s, 2.85}, {u"mu"_s, 1.0 / 18}};
    bool ok = false;
    // The last two characters are the unit and the rest is the number: 4pt gives 4 * 0.1 = 0.4 em.
    const qreal value = text.left(text.size() - 2).toDouble(&ok);
    const auto unit = units.constFind(text.right(2));
    // The return below dereferences unit, so it relies on fail not coming back.
    if (!ok || unit == units.constEnd())
        MathReader::fail(u"A row's extra space must be a length."_s);
    return value * *unit;
}

// Takes at most one \hline, and leaves any other token unread.
bool takeHline(MathReader& reader)
{
    const Token next = reader.lexer().peek();
    if (next.type != T::command || next.name != u"hline"_s)
        return false;
    reader.lexer().next();
    return true;
}

} // namespace

MathAtom MathEnvironment::read(MathReader& reader, const QString& name)
{
    struct Delimiters {
        char32_t left, right;
    };
    static const QHash<QString, Delimiters> matrices = {
        {u"matrix"_s, {0, 0}},        {u"pmatrix"_s, {u'(', u')'}},       {u"bmatrix"_s, {u'[', u']'}},
        {u"Bmatrix"_s, {u'{', u'}'}}, {u"vmatrix"_s, {u'|', u'|'}},       {u"Vmatrix"_s, {0x2016, 0x2016}}};

    MathAtom atom;
    atom.kind = MathAtom::Kind::array;
    atom.cls = MathClass::inner;
    atom.stretch = 1;
    if (const auto found = matrices.constFind(name); found != matrices.constEnd()) {
        atom.left = found->left;
        atom.right = found->right;
        atom.columnGap = 1;
        atom.style = 1;
    } else if (name == u"cases"_s) {
        atom.left = u'{';
        // Two fixed columns, so a row with a third cell is refused by the check at the end.
        atom.columns = {{'l', false}, {'l', false}};
        atom.columnGap = 1;
        atom.stretch = 1.2;
        atom.style = 1;
    } else if (name == u"aligned"_s) {
        atom.alignedPairs = true;
        atom.columnGap = 1;
        atom.jot = 0.3;
        atom.style = 0;
    } else if (name == u"array"_s) {
        // The specification is the next group in the source and has to be taken before the first
        // cell.
        atom.columns = columnSpec(reader.rawGroup(u"begin{array}"_s), &atom.ruleAfterLast);
        atom.columnGap = 1;
        atom.outerPadding = true;
        atom.style = 1;
    } else {
        MathReader::fail(u"The environment %1 is not supported."_s.arg(name));
    }

    std::vector<MathList> row;
    // From here hlines is one entry longer than cells whenever a row is complete: entry k is the
    // rule above row k, and the last one closes the array.
    atom.hlines.push_back(takeHline(reader));
    for (;;) {
        MathList cell = reader.list(MathReader::Stops{.cells = true});
        // In aligned, the left-aligned half starts with what it continues: a relation or
        // an operation keeps its spacing.
        if (atom.alignedPairs && row.size() % 2 == 1) {
            // The cell is not in row yet, so an odd size means the second, fourth and later even
            // cells.
            MathAtom empty;
            empty.kind = MathAtom::Kind::group;
            cell.insert(cell.begin(), std::move(empty));
        }
        row.push_back(std::move(cell));
        const Token end = reader.lexer().next();
        if (end.type == T::tab)
            continue;
        if (end.type == T::command && end.name == u"end"_s) {
            const QString closing = reader.rawGroup(u"end"_s).trimmed();
            if (closing != name)
                MathReader::fail(u"\\begin{%1} ended by \\end{%2}."_s.arg(name, closing));
            // A break before \end ends the last row, it does not start an empty one.
            const bool emptyRow = row.size() == 1 && row.front().empty() && !atom.cells.empty();
            if (!emptyRow) {
                atom.cells.push_back(std::move(row));
                atom.rowSpace.push_back(0);
                atom.hlines.push_back(false);
            }
            break;
        }
        atom.cells.push_back(std::move(row));
        row.clear();
        // The space belongs to the break and comes before a rule, as in \\[4pt]\hline.
        atom.rowSpace.push_back(rowSpace(reader));
        atom.hlines.push_back(takeHline(reader));
    }
    // The rule after the last row is the one before \end, if any was read.
    if (atom.hlines.size() > atom.cells.size() + 1)
        atom.hlines.resize(atom.cells.size() + 1);

    size_t widest = 0;
    for (const auto& cells : atom.cells)
        widest = std::max(widest, cells.size());
    // Short rows count at full width: rows of 2 and 3 cells without given columns make 3 * 2 = 6.
    reader.addCells(qsizetype(std::max(widest, atom.columns.size()) * atom.cells.size()));
    if (!atom.columns.empty() && widest > atom.columns.size())
        MathReader::fail(u"A row has more cells than the array has columns."_s);
    // In aligned the columns alternate right and left, so that the two halves of a pair meet at
    // their tab.
    if (atom.columns.empty()) {
        for (size_t k = 0; k < widest; ++k)
            atom.columns.push_back({atom.alignedPairs ? (k % 2 ? 'l' : 'r') : 'c', false});
    }
    return atom;
}
