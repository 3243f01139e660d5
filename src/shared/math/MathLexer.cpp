/*
 * Turns a formula into code points and hands it out from one position, m_position, which next(),
 * peek(), readBalanced() and atEnd() share. next() skips blanks and comments before a token but
 * not after it, so readBalanced(), called straight after an opening brace, still sees the blanks
 * that follow it. The end of the source comes back as a token of type end, not as an error.
 */
#include "shared/math/MathLexer.h"

using namespace Qt::StringLiterals;

namespace {

bool isLetter(char32_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isBlank(char32_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

} // namespace

MathLexer::MathLexer(const QString& source)
{
    const QList<uint> ucs4 = source.toUcs4();
    m_source.assign(ucs4.begin(), ucs4.end());
}

void MathLexer::skipBlanks()
{
    while (m_position < m_source.size()) {
        const char32_t c = m_source[m_position];
        if (isBlank(c)) {
            ++m_position;
        } else if (c == u'%') {
            while (m_position < m_source.size() && m_source[m_position] != u'\n')
                ++m_position;
        } else {
            break;
        }
    }
}

bool MathLexer::atEnd()
{
    skipBlanks();
    return m_position >= m_source.size();
}

MathLexer::Token MathLexer::peek()
{
    // Runs the whole of next() and puts back both members it changes; without the second, every
    // look ahead would count as a token taken.
    const size_t saved = m_position;
    const qsizetype taken = m_taken;
    Token token = next();
    m_position = saved;
    m_taken = taken;
    return token;
}

MathLexer::Token MathLexer::next()
{
    using T = Token::Type;
    skipBlanks();
    Token token;
    token.position = qsizetype(m_position);
    if (m_position >= m_source.size())
        return token;
    ++m_taken;
    const char32_t c = m_source[m_position++];
    switch (c) {
    case u'{': token.type = T::open; return token;
    case u'}': token.type = T::close; return token;
    case u'^': token.type = T::superscript; return token;
    case u'_': token.type = T::subscript; return token;
    case u'&': token.type = T::tab; return token;
    case u'\\': break;
    default:
        token.type = T::character;
        token.character = c;
        return token;
    }
    token.type = T::command;
    if (m_position >= m_source.size())
        return token; // a lone backslash: a command without a name, which nothing knows
    const size_t start = m_position;
    // A name is a run of letters or one other character: \alpha2 gives alpha and leaves the 2,
    // while \, gives a comma.
    if (isLetter(m_source[m_position])) {
        while (m_position < m_source.size() && isLetter(m_source[m_position]))
            ++m_position;
    } else {
        ++m_position;
    }
    token.name = QString::fromUcs4(m_source.data() + start, qsizetype(m_position - start));
    return token;
}

bool MathLexer::readBalanced(QString* text)
{
    int depth = 1;
    const size_t start = m_position;
    while (m_position < m_source.size()) {
        const char32_t c = m_source[m_position++];
        // The character after a backslash is passed over unseen, so an escaped brace does not
        // change the depth: a\}b} yields a\}b.
        if (c == u'\\' && m_position < m_source.size()) {
            ++m_position;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}' && --depth == 0) {
            *text = QString::fromUcs4(m_source.data() + start, qsizetype(m_position - 1 - start));
            return true;
        }
    }
    return false;
}
