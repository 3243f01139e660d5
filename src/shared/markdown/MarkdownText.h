#pragma once

#include <QString>
#include <QStringView>
#include <QTextBoundaryFinder>

// The character classes and cuts the Markdown code relies on.
namespace MarkdownText {

// Spaces and tabs and the other Unicode space separators; no line breaks.
inline bool isBlank(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

inline bool isBlankOrNewline(char32_t c)
{
    return isBlank(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

template<typename Pred>
QString trimmedBy(QStringView s, Pred pred)
{
    qsizetype b = 0, e = s.size();
    while (b < e) {
        char32_t c = s[b].unicode();
        qsizetype n = 1;
        if (s[b].isHighSurrogate() && b + 1 < e && s[b + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s[b], s[b + 1]);
            n = 2;
        }
        if (!pred(c))
            break;
        b += n;
    }
    while (e > b) {
        char32_t c = s[e - 1].unicode();
        qsizetype n = 1;
        if (s[e - 1].isLowSurrogate() && e - 2 >= b && s[e - 2].isHighSurrogate()) {
            c = QChar::surrogateToUcs4(s[e - 2], s[e - 1]);
            n = 2;
        }
        if (!pred(c))
            break;
        e -= n;
    }
    return s.mid(b, e - b).toString();
}

inline QString trimmed(QStringView s) { return trimmedBy(s, isBlank); }
inline QString fullyTrimmed(QStringView s) { return trimmedBy(s, isBlankOrNewline); }

// Counts user-perceived characters up to `limit` and returns the UTF-16 length of the
// first `limit` of them (the whole length when there are fewer).
inline qsizetype graphemePrefixLength(const QString& s, qsizetype limit)
{
    if (s.size() <= limit)
        return s.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype count = 0;
    qsizetype pos = 0;
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return s.size();
        pos = next;
        ++count;
    }
    return pos;
}

} // namespace MarkdownText
