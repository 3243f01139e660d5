/*
 * Reads one formula by recursive descent over the tokens of a MathLexer. list() dispatches on the
 * next token; groups, arguments and commands call back into it, each with its own Stops, and it
 * returns with the token that ended it still unread, so the caller must take that token. Commands
 * append atoms to the list they are given or change its last atom. The current alphabet, the
 * nesting depth and the cell count are shared by the whole descent. Errors go through fail(),
 * which throws, so a failed read returns no partial list.
 */
#include "shared/math/MathReader.h"

#include "shared/math/MathEnvironment.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

using Token = MathLexer::Token;
using T = Token::Type;
using Alphabet = MathSymbols::Alphabet;

} // namespace

// Control never comes back from here: argument() ends in this call without a return, and several
// cases in list() end in it without a break.
void MathReader::fail(const QString& message) { throw Failure{message}; }

// Counts one level for as long as the object lives. A plain group costs one level, but a braced
// argument costs two: one for argument() and one for the list() inside it.
MathReader::Nesting::Nesting(int& depth)
    : m_depth(depth)
{
    // Formulas come from outside: a bound on nesting keeps the recursion off the stack's end.
    if (++m_depth > maxDepth) {
        // A constructor that throws gets no destructor call, so the level just added is taken back
        // by hand.
        --m_depth;
        fail(u"The formula is nested too deeply."_s);
    }
}

MathReader::Nesting::~Nesting() { --m_depth; }

// The total runs over the whole formula and not per array, so many small arrays reach the bound
// just as one large one does.
void MathReader::addCells(qsizetype cells)
{
    m_cells += cells;
    if (m_cells > maxCells)
        fail(u"The formula has too many cells to draw."_s);
}

// Reads atoms up to a token that stops allows. Stops are not inherited: in \left( {a \right) the
// inner call accepts only }, so \right is an error there although a \left is open. With no stop
// set, only the end of the source ends the list.
MathList MathReader::list(Stops stops)
{
    const Nesting nesting(m_depth);
    MathList list;
    for (;;) {
        // Tokens taken by nested calls are included, while the peek below adds nothing to the
        // count.
        if (m_lexer.taken() > maxTokens)
            fail(u"The formula is too long to draw."_s);
        const Token token = m_lexer.peek();
        switch (token.type) {
        case T::end:
            if (stops.brace)
                fail(u"Unbalanced braces: a { is not closed."_s);
            if (stops.bracket)
                fail(u"An optional argument is missing its ]."_s);
            if (stops.right)
                fail(u"\\left without \\right."_s);
            if (stops.cells)
                fail(u"\\begin without \\end."_s);
            return list;
        case T::close:
            if (stops.brace)
                return list;
            fail(u"Unbalanced braces: an extra }."_s);
        case T::tab:
            if (stops.cells)
                return list;
            fail(u"& outside an environment."_s);
        case T::superscript:
        case T::subscript:
            m_lexer.next();
            scripts(list, token.type == T::superscript);
            break;
        case T::open: {
            m_lexer.next();
            MathAtom group;
            group.kind = MathAtom::Kind::group;
            group.body = this->list(Stops{.brace = true});
            // list() stopped at the closing brace without taking it; left there, it would end or
            // fail the enclosing list.
            m_lexer.next();
            list.push_back(std::move(group));
            break;
        }
        case T::character:
            // Elsewhere ] goes on to character() as an ordinary bracket, also inside braces within
            // an optional argument, where the inner call has only the brace stop.
            if (token.character == u']' && stops.bracket)
                return list;
            if (token.character == u'\'') {
                primes(list);
                break;
            }
            m_lexer.next();
            list.push_back(character(token.character));
            break;
        case T::command:
            if (token.name == u"right"_s || token.name == u"middle"_s) {
                if (stops.right)
                    return list;
                fail(u"\\%1 without \\left."_s.arg(token.name));
            }
            if (token.name == u"\\"_s || token.name == u"end"_s || token.name == u"cr"_s) {
                if (stops.cells)
                    return list;
                fail(token.name == u"end"_s ? u"\\end without \\begin."_s : u"A line break outside an environment."_s);
            }
            m_lexer.next();
            command(token.name, list);
            break;
        }
    }
}

// The script is stored in the atom before it, so x_1^2 is one atom with both. At the start of a
// list, or after a space or a style change, an empty group is added to carry it.
void MathReader::scripts(MathList& list, bool superscript)
{
    if (list.empty() || list.back().kind == MathAtom::Kind::space || list.back().kind == MathAtom::Kind::styled) {
        MathAtom empty;
        empty.kind = MathAtom::Kind::group;
        list.push_back(std::move(empty));
    }
    MathAtom& base = list.back();
    if (superscript ? base.hasSup : base.hasSub)
        fail(superscript ? u"Double superscript."_s : u"Double subscript."_s);
    MathList script = argument(superscript ? u"^"_s : u"_"_s);
    MathAtom& target = list.back();
    (superscript ? target.hasSup : target.hasSub) = true;
    (superscript ? target.sup : target.sub) = std::move(script);
}

void MathReader::primes(MathList& list)
{
    // The font's prime is drawn raised already: it follows its base as an ordinary
    // symbol, and a superscript after the primes attaches to the last of them.
    if (!list.empty() && list.back().hasSup)
        fail(u"Double superscript."_s);
    int count = 0;
    while (m_lexer.peek().type == T::character && m_lexer.peek().character == u'\'') {
        m_lexer.next();
        ++count;
    }
    // Two, three and four primes are single characters, set closer than separate ones.
    static constexpr char32_t marks[] = {0x2032, 0x2033, 0x2034, 0x2057};
    // Primes are cut into fours from the front: six give the quadruple character first and then
    // the double one.
    for (; count > 0; count -= 4)
        list.push_back(symbol(marks[std::min(count, 4) - 1], MathClass::ord));
    if (m_lexer.peek().type == T::superscript) {
        m_lexer.next();
        list.back().hasSup = true;
        list.back().sup = argument(u"^"_s);
    }
}

// Reads a braced list or else the single next token: \frac12 takes 1 and 2, and x^12 raises only
// the 1, leaving the 2 to the list around it. A command in this place reads its own arguments too,
// so \sqrt\frac12 needs no inner braces.
MathList MathReader::argument(const QString& owner)
{
    const Nesting nesting(m_depth);
    const Token token = m_lexer.next();
    switch (token.type) {
    case T::open: {
        MathList body = list(Stops{.brace = true});
        m_lexer.next();
        return body;
    }
    case T::character:
        return MathList{character(token.character)};
    case T::command: {
        if (token.name == u"right"_s || token.name == u"middle"_s || token.name == u"end"_s || token.name == u"\\"_s)
            break;
        // The command starts on an empty list, so \limits, which looks at the atom before it,
        // finds none here and fails.
        MathList single;
        command(token.name, single);
        return single;
    }
    default:
        break;
    }
    fail(u"%1 is missing its argument."_s.arg(owner));
}

// styled() gives 0 when the current alphabet has no form of the character, which is an error here
// and not a fallback to the plain form. Symbols from commands pass through this method as well, so
// the alphabet in force acts on them too.
MathAtom MathReader::symbol(char32_t character, MathClass cls)
{
    const char32_t styled = MathSymbols::styled(character, m_alphabet);
    if (!styled)
        fail(u"This letter style has no %1."_s.arg(QString::fromUcs4(&character, 1)));
    MathAtom atom;
    atom.character = styled;
    atom.cls = cls;
    return atom;
}

MathAtom MathReader::character(char32_t c)
{
    if (c == u'~') {
        MathAtom space;
        space.kind = MathAtom::Kind::space;
        space.size = 6;
        return space;
    }
    const auto known = MathSymbols::character(c);
    if (!known)
        fail(u"The character %1 is not supported in math."_s.arg(QString::fromUcs4(&c, 1)));
    return symbol(known->character, known->cls);
}

char32_t MathReader::delimiter(const QString& owner)
{
    const Token token = m_lexer.next();
    // The flag passed below tells a command from a character, since | and \| both arrive as the
    // same one-character string. A bare { has its own token type, so only \{ can reach the lookup.
    std::optional<char32_t> found;
    if (token.type == T::character)
        found = MathSymbols::delimiter(QString::fromUcs4(&token.character, 1), false);
    else if (token.type == T::command)
        found = MathSymbols::delimiter(token.name, true);
    // The test is on the optional and not on its value, because 0 is a valid result: the empty
    // delimiter.
    if (!found)
        fail(u"\\%1 is missing its delimiter."_s.arg(owner));
    return *found;
}

// The alphabet holds for what argument() reads and then gives way to the outer one: in
// \mathbf{a\mathrm{b}c} the b is roman and the c bold again.
MathList MathReader::inAlphabet(Alphabet alphabet, const QString& owner)
{
    const Alphabet saved = m_alphabet;
    m_alphabet = alphabet;
    MathList body = argument(u"\\"_s + owner);
    m_alphabet = saved;
    return body;
}

// Takes characters instead of tokens, since blanks matter in a text and next() would skip them.
// The opening brace must be the last thing read when readBalanced() starts.
QString MathReader::rawGroup(const QString& owner)
{
    if (m_lexer.next().type != T::open)
        fail(u"\\%1 needs its argument in braces."_s.arg(owner));
    QString raw;
    if (!m_lexer.readBalanced(&raw))
        fail(u"Unbalanced braces: a { is not closed."_s);
    return raw;
}

// The first pass resolves escapes, braces and blanks into plain, the second puts its characters
// into the alphabet given. The reader's current alphabet plays no part, so \mathbf around a \text
// does not make it bold.
MathAtom MathReader::text(const QString& name, Alphabet alphabet)
{
    const QString raw = rawGroup(name);
    QString plain;
    for (qsizetype k = 0; k < raw.size(); ++k) {
        const QChar c = raw[k];
        if (c == u'\\') {
            const QChar escaped = k + 1 < raw.size() ? raw[k + 1] : QChar();
            // Skipping the escaped character here keeps \{ and \} from being dropped as grouping
            // braces below.
            if (QStringView(u"%$&#_{} ").contains(escaped) && !escaped.isNull()) {
                plain += escaped;
                ++k;
                continue;
            }
            fail(u"Commands inside \\%1 are not supported."_s.arg(name));
        }
        if (c == u'$')
            fail(u"Math inside \\%1 is not supported."_s.arg(name));
        if (c == u'{' || c == u'}')
            continue;
        plain += (c == u'~' || c.isSpace()) ? QChar(u' ') : c;
    }
    QString styled;
    // The walk is by code points because a styled letter can lie beyond 16 bits and take two
    // QChars.
    for (const char32_t c : plain.simplified().toUcs4()) {
        const char32_t s = MathSymbols::styled(c, alphabet);
        if (!s)
            fail(u"This letter style has no %1."_s.arg(QString::fromUcs4(&c, 1)));
        styled += QString::fromUcs4(&s, 1);
    }
    MathAtom atom;
    atom.kind = MathAtom::Kind::word;
    atom.text = styled;
    // Leading and trailing blanks of a text are kept: they separate it from what is around.
    if (plain.startsWith(u' ') && !styled.isEmpty())
        atom.text.prepend(u' ');
    // The ends are tested on plain, as simplified() has already trimmed styled: two blanks, "if",
    // two blanks, "x" and a blank become " if x ". A text of blanks alone leaves styled empty and
    // stays empty.
    if (plain.endsWith(u' ') && !styled.isEmpty())
        atom.text.append(u' ');
    return atom;
}

// Expects the command's own token to be taken already, reads the arguments that follow and appends
// the atom at the end. The lookups are tried in turn and the first that knows the name decides.
// \limits and \nolimits append nothing, while \pmod and \mod append several atoms.
void MathReader::command(const QString& name, MathList& list)
{
    using K = MathAtom::Kind;
    static const QHash<QString, qreal> spaces = {
        {u","_s, 3}, {u":"_s, 4}, {u">"_s, 4}, {u";"_s, 5}, {u"!"_s, -3}, {u"quad"_s, 18}, {u"qquad"_s, 36},
        {u" "_s, 6}, {u"enspace"_s, 9}, {u"thinspace"_s, 3}, {u"medspace"_s, 4}, {u"thickspace"_s, 5},
        {u"negthinspace"_s, -3}, {u"negmedspace"_s, -4}, {u"negthickspace"_s, -5}};
    static const QHash<QString, Alphabet> alphabets = {
        {u"mathrm"_s, Alphabet::roman}, {u"mathbf"_s, Alphabet::bold}, {u"mathit"_s, Alphabet::italic},
        {u"mathbb"_s, Alphabet::blackboard}, {u"mathcal"_s, Alphabet::script}, {u"mathscr"_s, Alphabet::script},
        {u"mathfrak"_s, Alphabet::fraktur}, {u"mathsf"_s, Alphabet::sansSerif}, {u"mathtt"_s, Alphabet::monospace},
        {u"boldsymbol"_s, Alphabet::boldItalic}, {u"bm"_s, Alphabet::boldItalic}, {u"mathnormal"_s, Alphabet::math}};
    static const QHash<QString, Alphabet> texts = {
        {u"text"_s, Alphabet::roman}, {u"textrm"_s, Alphabet::roman}, {u"textup"_s, Alphabet::roman},
        {u"textnormal"_s, Alphabet::roman}, {u"mbox"_s, Alphabet::roman}, {u"textit"_s, Alphabet::italic},
        {u"textbf"_s, Alphabet::bold}, {u"textsf"_s, Alphabet::sansSerif}, {u"texttt"_s, Alphabet::monospace}};
    static const QHash<QString, int> styles = {
        {u"displaystyle"_s, 0}, {u"textstyle"_s, 1}, {u"scriptstyle"_s, 2}, {u"scriptscriptstyle"_s, 3}};

    MathAtom atom;
    if (const auto found = spaces.constFind(name); found != spaces.constEnd()) {
        atom.kind = K::space;
        atom.size = *found;
    } else if (const auto symbol = MathSymbols::command(name)) {
        atom = this->symbol(symbol->character, symbol->cls);
    } else if (const auto op = MathSymbols::largeOperator(name)) {
        atom.cls = MathClass::op;
        atom.limits = op->limits;
        if (op->character) {
            atom.character = op->character;
            atom.largeOperator = true;
        } else {
            atom.kind = K::word;
            atom.text = op->name;
        }
    } else if (const auto accent = MathSymbols::accent(name)) {
        atom.kind = K::accent;
        atom.character = accent->first;
        atom.stretchy = accent->second;
        atom.body = argument(u"\\"_s + name);
    } else if (const auto alphabet = alphabets.constFind(name); alphabet != alphabets.constEnd()) {
        atom.kind = K::group;
        atom.body = inAlphabet(*alphabet, name);
    } else if (const auto textAlphabet = texts.constFind(name); textAlphabet != texts.constEnd()) {
        atom = text(name, *textAlphabet);
    } else if (const auto style = styles.constFind(name); style != styles.constEnd()) {
        atom.kind = K::styled;
        atom.style = *style;
    } else if (name == u"frac"_s || name == u"dfrac"_s || name == u"tfrac"_s || name == u"binom"_s
               || name == u"dbinom"_s || name == u"tbinom"_s || name == u"cfrac"_s) {
        atom.kind = K::fraction;
        atom.body = argument(u"\\"_s + name);
        atom.second = argument(u"\\"_s + name);
        // \dfrac, \dbinom and \cfrac fix display style (0), \tfrac and \tbinom text style (1);
        // \frac and \binom keep -1, no fixed style.
        atom.style = name.startsWith(u'd') || name == u"cfrac"_s ? 0 : name.startsWith(u't') ? 1 : -1;
        if (name.endsWith(u"binom"_s)) {
            atom.rule = false;
            atom.left = u'(';
            atom.right = u')';
        }
    } else if (name == u"sqrt"_s) {
        atom.kind = K::radical;
        // The index is read up to its ], which list() leaves for the next() after it. Without a [
        // the index stays empty.
        const Token next = m_lexer.peek();
        if (next.type == T::character && next.character == u'[') {
            m_lexer.next();
            atom.second = this->list(Stops{.bracket = true});
            m_lexer.next();
        }
        atom.body = argument(u"\\sqrt"_s);
    } else if (name == u"overline"_s || name == u"underline"_s) {
        atom.kind = name == u"overline"_s ? K::overline : K::underline;
        atom.body = argument(u"\\"_s + name);
    } else if (name == u"operatorname"_s) {
        atom.kind = K::group;
        atom.cls = MathClass::op;
        atom.limits = 0;
        const Token next = m_lexer.peek();
        if (next.type == T::character && next.character == u'*') {
            m_lexer.next();
            atom.limits = -1;
        }
        atom.body = inAlphabet(Alphabet::roman, name);
    } else if (name == u"bmod"_s) {
        atom.kind = K::word;
        atom.cls = MathClass::bin;
        atom.text = u"mod"_s;
    } else if (name == u"pmod"_s || name == u"mod"_s) {
        // a \pmod{m} reads "a (mod m)", a \mod m "a mod m", set off by a quad.
        const bool parenthesised = name == u"pmod"_s;
        MathAtom space;
        space.kind = K::space;
        space.size = 18;
        list.push_back(space);
        MathAtom word;
        word.kind = K::word;
        word.text = u"mod"_s;
        if (parenthesised)
            list.push_back(this->symbol(u'(', MathClass::open));
        list.push_back(std::move(word));
        space.size = 6;
        list.push_back(space);
        atom.kind = K::group;
        atom.body = argument(u"\\"_s + name);
        // For \pmod the closing parenthesis becomes the last atom, so a script that follows
        // attaches to it; for \mod it attaches to the argument's group.
        if (parenthesised) {
            list.push_back(std::move(atom));
            atom = this->symbol(u')', MathClass::close);
        }
    } else if (name == u"limits"_s || name == u"nolimits"_s) {
        // Changes the operator already in the list, so it returns before the push at the end.
        // Scripts are stored inside their atom, so the operator is still last after them and
        // \sum_a\limits works as \sum\limits_a does.
        if (list.empty() || list.back().cls != MathClass::op)
            fail(u"\\%1 must follow an operator."_s.arg(name));
        list.back().limits = name == u"limits"_s ? 1 : 0;
        return;
    } else if (name == u"left"_s) {
        atom.kind = K::leftRight;
        atom.cls = MathClass::inner;
        atom.left = delimiter(name);
        // Each pass ends at \right or \middle, the only tokens at which list() returns with this
        // stop. \left( a \middle| b \right) gives one body of a, a middle atom and b.
        for (;;) {
            for (MathAtom& inner : this->list(Stops{.right = true}))
                atom.body.push_back(std::move(inner));
            const Token end = m_lexer.next();
            if (end.name == u"right"_s) {
                atom.right = delimiter(end.name);
                break;
            }
            MathAtom middle;
            middle.kind = K::middle;
            middle.character = delimiter(end.name);
            atom.body.push_back(std::move(middle));
        }
    } else if (name.startsWith(u"big"_s) || name.startsWith(u"Big"_s)) {
        // Names that the lookups above know do not get this far. The prefix alone proves nothing:
        // \bigx enters here, is missing from sizes and fails.
        static const QHash<QString, std::pair<qreal, MathClass>> sizes = [] {
            QHash<QString, std::pair<qreal, MathClass>> t;
            // Each size is entered bare and with three endings: \biggl is found as bigg plus l,
            // giving 1.45 and class open.
            const std::pair<QString, qreal> bases[] = {{u"big"_s, 0.85}, {u"Big"_s, 1.15}, {u"bigg"_s, 1.45}, {u"Bigg"_s, 1.75}};
            for (const auto& [base, size] : bases) {
                t.insert(base, {size, MathClass::ord});
                t.insert(base + u'l', {size, MathClass::open});
                t.insert(base + u'r', {size, MathClass::close});
                t.insert(base + u'm', {size, MathClass::rel});
            }
            return t;
        }();
        const auto found = sizes.constFind(name);
        if (found == sizes.constEnd())
            fail(u"Unknown command \\%1."_s.arg(name));
        atom.kind = K::bigDelim;
        atom.size = found->first;
        atom.cls = found->second;
        atom.character = delimiter(name);
    } else if (name == u"begin"_s) {
        atom = MathEnvironment::read(*this, rawGroup(name).trimmed());
    } else if (stacking(name, atom)) {
    } else {
        fail(name.isEmpty() ? u"A lone backslash."_s : u"Unknown command \\%1."_s.arg(name));
    }
    list.push_back(std::move(atom));
}


// Returns false, with nothing read and atom untouched, for a name it does not know. command() can
// therefore use the call as the condition of an empty branch: on true the atom is ready to append.
bool MathReader::stacking(const QString& name, MathAtom& atom)
{
    using K = MathAtom::Kind;
    if (name == u"overbrace"_s || name == u"underbrace"_s) {
        // Its label is a limit above or below, as on a large operator.
        atom.kind = K::brace;
        atom.over = name == u"overbrace"_s;
        atom.cls = MathClass::op;
        atom.limits = 1;
        atom.body = argument(u"\\"_s + name);
    } else if (name == u"boxed"_s) {
        atom.kind = K::boxed;
        atom.body = argument(u"\\"_s + name);
    } else if (name == u"stackrel"_s || name == u"overset"_s || name == u"underset"_s) {
        atom.kind = K::stack;
        atom.over = name != u"underset"_s;
        // The source gives the added part first: \overset{a}{b} puts a in second and b in body.
        atom.second = argument(u"\\"_s + name);
        atom.body = argument(u"\\"_s + name);
        // The stack takes the class of its base when that is a relation, an operation or
        // an operator, so that it keeps the base's spacing.
        atom.cls = MathClass::rel;
        if (name != u"stackrel"_s) {
            // Only a base of exactly one atom can lend its class, and the test also keeps front()
            // off an empty body. \overset{a}{=} stays a relation, while a base such as xy counts
            // as ordinary.
            const bool one = atom.body.size() == 1;
            const MathClass cls = one ? atom.body.front().cls : MathClass::ord;
            const bool kept = cls == MathClass::rel || cls == MathClass::bin || cls == MathClass::op;
            atom.cls = kept ? cls : MathClass::ord;
            atom.limits = 0;
        }
    } else if (name == u"not"_s) {
        MathList negated = argument(u"\\not"_s);
        if (negated.size() != 1 || negated.front().kind != K::symbol)
            fail(u"\\not must come before a symbol."_s);
        // Copied and not moved, because the slash branch still needs the symbol as its body. The
        // copy brings the symbol's class along, so both forms of negation keep it.
        atom = negated.front();
        if (const char32_t precomposed = MathSymbols::negated(atom.character)) {
            atom.character = precomposed;
        } else {
            atom.kind = K::negated;
            atom.body = std::move(negated);
            atom.character = 0;
        }
    } else {
        return false;
    }
    return true;
}
