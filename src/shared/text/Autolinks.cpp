/*
 * Finds bare addresses by scanning a string view, keeping no state between calls. Both web finders
 * check what stands at the given offset, measure the domain, run on to whitespace or "<", then cut
 * back closing punctuation. The mail search instead jumps to each "@" and grows outwards from it.
 * Offsets are UTF-16 indexes into the view passed in, and ends are exclusive.
 */
#include "shared/text/Autolinks.h"

#include "shared/text/MarkdownChars.h"

#include <algorithm>

using namespace MarkdownChars;

namespace Autolinks {

namespace {

// Whether c is one of a few characters: a plain loop of known length, inlined, where a
// library search costs a call and its setup per character.
template <std::size_t N>
bool oneOf(QChar c, const char16_t (&set)[N])
{
    // N counts the literal's closing null, so N - 1 keeps a null character from matching.
    return std::find(set, set + N - 1, c.unicode()) != set + N - 1;
}

// The length of a domain at p (0 when it is none): host characters and dots, where
// underscores may not appear in the last two labels.
qsizetype domainLength(QStringView s, qsizetype p, bool allowShort)
{
    const qsizetype len = s.size();
    // The first character is left to the callers, which have already tested it. The loop also
    // stops before the text's last character, which extendAddress picks up.
    qsizetype i = p + 1;
    int dots = 0, underscoresBefore = 0, underscores = 0;
    for (; i < len - 1; ++i) {
        if (s[i].unicode() > 0x7F) {
            // As on the common reference implementation, a non-ASCII character ends
            // the domain check (it is still part of the address).
            if (isHostChar(s[i]))
                i += s[i].isHighSurrogate() ? 2 : 1;
            break;
        }
        if (s[i] == u'_') {
            ++underscores;
        } else if (s[i] == u'.') {
            underscoresBefore = underscores;
            underscores = 0;
            ++dots;
        } else if (!isHostChar(s[i]) && s[i] != u'-') {
            break;
        }
    }
    if ((underscoresBefore > 0 || underscores > 0) && dots <= 10)
        return 0;
    if (allowShort)
        return i - p;
    return dots ? i - p : 0;
}

// Trims trailing punctuation that more likely ends the sentence than the address.
qsizetype trimAddress(QStringView s, qsizetype p, qsizetype end)
{
    for (qsizetype i = p; i < end; ++i) {
        if (s[i] == u'<') {
            end = i;
            break;
        }
    }
    // Counted once: trimming one ")" at a time must not count them all again.
    int open = 0, close = 0;
    for (qsizetype i = p; i < end; ++i) {
        if (s[i] == u'(')
            ++open;
        else if (s[i] == u')')
            ++close;
    }
    while (end > p) {
        const QChar c = s[end - 1];
        if (oneOf(c, u"?!.,:*_~'\"")) {
            --end;
        } else if (c == u';') {
            // A closing reference goes as a whole: "/x&amp;" is cut to "/x". Without "&" directly
            // before the letters, only the ";" goes.
            qsizetype e = end - 2;
            while (e > p && isAsciiAlpha(s[e]))
                --e;
            if (e < end - 2 && s[e] == u'&')
                end = e;
            else
                --end;
        } else if (c == u')') {
            if (close <= open)
                break;
            --close;
            --end;
        } else {
            break;
        }
    }
    return end;
}

qsizetype extendAddress(QStringView s, qsizetype end)
{
    // Takes in what the domain check stopped at, such as a port, path or query.
    while (end < s.size() && !isAsciiSpace(s[end]) && s[end] != u'<')
        ++end;
    return end;
}

} // namespace

qsizetype webAddressEnd(QStringView s, qsizetype at)
{
    if (at > 0) {
        const QChar b = s[at - 1];
        if (!oneOf(b, u"*_~(") && !isAsciiSpace(b))
            return -1;
    }
    if (!s.mid(at).startsWith(u"www."))
        return -1;
    const qsizetype domain = domainLength(s, at, false);
    if (domain == 0)
        return -1;
    const qsizetype end = trimAddress(s, at, extendAddress(s, at + domain));
    return end <= at ? -1 : end;
}

std::optional<SchemeAddress> schemeAddressAt(QStringView s, qsizetype colon)
{
    if (colon + 3 >= s.size() || s[colon + 1] != u'/' || s[colon + 2] != u'/')
        return std::nullopt;
    qsizetype rewind = 0;
    while (rewind < colon && isAsciiAlpha(s[colon - rewind - 1]))
        ++rewind;
    const QStringView scheme = s.mid(colon - rewind, rewind);
    if (scheme.compare(u"http", Qt::CaseInsensitive) != 0 && scheme.compare(u"https", Qt::CaseInsensitive) != 0
        && scheme.compare(u"ftp", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (!isAsciiAlnum(s[colon + 3]))
        return std::nullopt;
    const qsizetype domain = domainLength(s, colon + 3, true);
    if (domain == 0)
        return std::nullopt;
    const qsizetype end = trimAddress(s, colon, extendAddress(s, colon + 3 + domain));
    if (end <= colon + 3)
        return std::nullopt;
    return SchemeAddress{colon - rewind, end};
}

std::optional<MailAddress> nextMailAddress(QStringView t, qsizetype from)
{
    // Also the left limit of each search: after a failed "@" it moves past it, so text already
    // given up is not walked backwards again.
    qsizetype offset = from;
    while (offset < t.size()) {
        const qsizetype at = t.indexOf(u'@', offset);
        if (at < 0)
            break;
        auto protocolBefore = [&](qsizetype end, QStringView protocol) {
            const qsizetype start = end - protocol.size();
            if (start < offset || t.mid(start, protocol.size()) != protocol)
                return qsizetype(-1);
            if (start > offset && isAsciiAlnum(t[start - 1]))
                return qsizetype(-1);
            return start;
        };
        qsizetype start = at;
        bool mailto = true, xmpp = false;
        while (start > offset) {
            const QChar c = t[start - 1];
            if (isAsciiAlnum(c) || oneOf(c, u".+-_")) {
                --start;
                continue;
            }
            // mailto stays true until a protocol is taken, so at most one is included.
            if (c == u':' && mailto) {
                qsizetype p = protocolBefore(start, u"mailto:");
                if (p < 0) {
                    p = protocolBefore(start, u"xmpp:");
                    xmpp = p >= 0;
                }
                if (p >= 0) {
                    mailto = false;
                    start = p;
                    continue;
                }
            }
            break;
        }
        if (start == at) {
            offset = at + 1;
            continue;
        }
        qsizetype end = at;
        // The scan starts on the "@" itself, so a valid address counts exactly one.
        int ats = 0, dots = 0;
        for (; end < t.size(); ++end) {
            const QChar c = t[end];
            if (isAsciiAlnum(c))
                continue;
            if (c == u'@') {
                if (++ats > 1)
                    break; // two "@" never make an address; no need to look further
                continue;
            }
            // A dot counts only with a letter or digit after it, which leaves a sentence's full
            // stop outside.
            if (c == u'.' && end + 1 < t.size() && isAsciiAlnum(t[end + 1]))
                ++dots;
            else if (c == u'/' && xmpp && end + 1 < t.size() && isAsciiAlnum(t[end + 1]))
                continue;
            else if (c != u'-' && c != u'_')
                break;
        }
        const qsizetype addressLength = end - at;
        if (addressLength < 2 || ats != 1 || dots == 0 || (!isAsciiAlpha(t[end - 1]) && t[end - 1] != u'.')) {
            offset = at + 1;
            continue;
        }
        while (end > at && oneOf(t[end - 1], u"?!.,:*_~'\""))
            --end;
        if (end - at < 2) {
            offset = at + 1;
            continue;
        }
        return MailAddress{start, end, mailto};
    }
    return std::nullopt;
}

} // namespace Autolinks
