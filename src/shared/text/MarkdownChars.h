#pragma once

#include <QChar>

#include <array>

// The character classes of inline Markdown, shared by the parser and its address scanners.
namespace MarkdownChars {

constexpr bool isAsciiPunct(char32_t c)
{
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// ASCII characters by whether they count as space (1) or punctuation (2) next to a
// delimiter run, looked up once per side.
inline constexpr std::array<quint8, 128> kAsciiClass = [] {
    std::array<quint8, 128> t{};
    for (char32_t c = 0; c < 128; ++c)
        t[c] = (c == 9 || c == 10 || c == 12 || c == 13 || c == 32) ? 1 : isAsciiPunct(c) ? 2 : 0;
    return t;
}();

inline bool isUnicodeSpace(char32_t c)
{
    if (c < 0x80)
        return kAsciiClass[c] == 1;
    return QChar::category(c) == QChar::Separator_Space;
}

inline bool isUnicodePunct(char32_t c)
{
    if (c < 0x80)
        return kAsciiClass[c] == 2;
    return QChar::isPunct(c);
}

inline bool isAsciiSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r';
}

inline bool isAsciiAlpha(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

inline bool isAsciiAlnum(QChar c)
{
    return isAsciiAlpha(c) || (c.unicode() >= '0' && c.unicode() <= '9');
}

inline bool isHostChar(QChar c)
{
    const char32_t u = c.unicode();
    return c.isSurrogate() || (!isUnicodeSpace(u) && !isUnicodePunct(u));
}

} // namespace MarkdownChars
