#include "shared/models/Text.h"

#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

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

// Character boundaries in UTF-16 offsets, 0 and text.size() included. In ASCII the only
// cluster longer than one unit is CR LF, which spares the boundary finder.
QList<qsizetype> boundaries(QStringView text)
{
    QList<qsizetype> result;
    result.reserve(text.size() + 1);
    result.append(0);
    if (text.isEmpty())
        return result;
    if (isAscii(text)) {
        for (qsizetype i = 1; i <= text.size(); ++i) {
            if (i < text.size() && text[i - 1] == u'\r' && text[i] == u'\n')
                continue;
            result.append(i);
        }
        return result;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        result.append(at);
    if (result.last() != text.size())
        result.append(text.size());
    return result;
}

qsizetype asciiLength(QStringView text)
{
    qsizetype n = text.size();
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i - 1] == u'\r' && text[i] == u'\n')
            --n;
    }
    return n;
}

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
    if (isAscii(text))
        return asciiLength(text);
    return boundaries(text).size() - 1;
}

QString prefix(QStringView text, qsizetype count)
{
    if (count <= 0)
        return {};
    if (count >= text.size())
        return text.toString();
    const QList<qsizetype> b = boundaries(text);
    const qsizetype clusters = b.size() - 1;
    return text.left(b[qMin(count, clusters)]).toString();
}

QString suffix(QStringView text, qsizetype count)
{
    if (count <= 0)
        return {};
    if (count >= text.size())
        return text.toString();
    const QList<qsizetype> b = boundaries(text);
    const qsizetype clusters = b.size() - 1;
    if (count >= clusters)
        return text.toString();
    return text.mid(b[clusters - count]).toString();
}

QStringList characters(QStringView text)
{
    const QList<qsizetype> b = boundaries(text);
    QStringList result;
    result.reserve(b.size() - 1);
    for (qsizetype i = 1; i < b.size(); ++i)
        result.append(text.mid(b[i - 1], b[i] - b[i - 1]).toString());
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
