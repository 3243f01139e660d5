#include "shared/models/Text.h"

#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

#include <optional>

namespace Text {
namespace {

bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool isCrLf(QStringView text, qsizetype at)
{
    return at > 0 && at < text.size() && text[at - 1] == u'\r' && text[at] == u'\n';
}

// Walks character boundaries forward from the start or backward from the end; in ASCII
// the only character longer than one unit is CR LF, which spares the boundary finder
// (and its per-unit table) for the common case.
class Boundaries {
public:
    explicit Boundaries(QStringView text)
        : m_text(text)
        , m_ascii(isAscii(text))
    {
        if (!m_ascii)
            m_finder.emplace(QTextBoundaryFinder::Grapheme, text);
    }

    void toEnd()
    {
        m_at = m_text.size();
        if (m_finder)
            m_finder->toEnd();
    }

    // The next boundary after the current one, or -1 at the end.
    qsizetype next()
    {
        if (m_finder)
            return m_at = m_finder->toNextBoundary();
        if (m_at >= m_text.size())
            return -1;
        ++m_at;
        if (isCrLf(m_text, m_at))
            ++m_at;
        return m_at;
    }

    // The previous boundary before the current one, or -1 at the start.
    qsizetype previous()
    {
        if (m_finder)
            return m_at = m_finder->toPreviousBoundary();
        if (m_at <= 0)
            return -1;
        --m_at;
        if (isCrLf(m_text, m_at))
            --m_at;
        return m_at;
    }

private:
    QStringView m_text;
    bool m_ascii;
    std::optional<QTextBoundaryFinder> m_finder;
    qsizetype m_at = 0;
};

template <typename Pred>
QString trim(QStringView text, Pred keep)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Every blank and line break lies in the Basic Multilingual Plane, so surrogates
    // are never trimmed and the code units can be tested one by one.
    while (begin < end && !keep(text[begin].unicode()))
        ++begin;
    while (end > begin && !keep(text[end - 1].unicode()))
        --end;
    return text.mid(begin, end - begin).toString();
}

} // namespace

qsizetype length(QStringView text)
{
    qsizetype n = 0;
    if (isAscii(text)) {
        n = text.size();
        for (qsizetype i = 1; i < text.size(); ++i) {
            if (isCrLf(text, i))
                --n;
        }
        return n;
    }
    Boundaries b(text);
    while (b.next() > 0)
        ++n;
    return n;
}

QString prefix(QStringView text, qsizetype count)
{
    if (count <= 0)
        return {};
    if (count >= text.size())
        return text.toString();
    Boundaries b(text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype at = b.next();
        if (at < 0)
            break;
        end = at;
    }
    return text.left(end).toString();
}

QString suffix(QStringView text, qsizetype count)
{
    if (count <= 0)
        return {};
    if (count >= text.size())
        return text.toString();
    Boundaries b(text);
    b.toEnd();
    qsizetype start = text.size();
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype at = b.previous();
        if (at < 0)
            break;
        start = at;
    }
    return text.mid(start).toString();
}

QStringList characters(QStringView text)
{
    QStringList result;
    Boundaries b(text);
    qsizetype from = 0;
    for (qsizetype at = b.next(); at > 0; at = b.next()) {
        result.append(text.mid(from, at - from).toString());
        from = at;
    }
    return result;
}

char32_t firstScalar(QStringView text)
{
    if (text.isEmpty())
        return 0;
    const QChar first = text[0];
    if (first.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, text[1]);
    return first.unicode();
}

bool isBlank(char32_t c)
{
    return c == u'\t' || QChar::category(c) == QChar::Separator_Space;
}

bool isWhitespace(char32_t c)
{
    return isBlank(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

QString trimBlanks(QStringView text)
{
    return trim(text, [](char32_t c) { return !isBlank(c); });
}

QString trimWhitespace(QStringView text)
{
    return trim(text, [](char32_t c) { return !isWhitespace(c); });
}

bool isNumber(char32_t c)
{
    return u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isNumber(QStringView character)
{
    return !character.isEmpty() && isNumber(firstScalar(character));
}

bool isAlphabetic(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC);
}

bool isAlphabetic(QStringView character)
{
    return !character.isEmpty() && isAlphabetic(firstScalar(character));
}

} // namespace Text
