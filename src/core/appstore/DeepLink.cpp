/*
 * Splits a link's raw text into scheme, host and query parameters, keeping their case. parse()
 * checks the scheme and characters first, then cuts off the fragment, the query and the authority
 * in that order. Escapes are decoded only once a piece has been cut out, so an escaped delimiter
 * stays part of its text. A bad scheme or authority fails the whole link, and the path is not
 * kept.
 */
#include "core/appstore/DeepLink.h"

#include <QByteArray>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

const QString DeepLink::appScheme = u"quillmere"_s;

namespace {

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Control characters end the text's life as a URL; a "%" must start an escape.
bool splittable(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
        // The length test comes first and guards both lookups: in "a%4" the "%" is at 1 and 1 + 2
        // reaches the size 3, so it fails.
        if (c == u'%' && (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])))
            return false;
    }
    return true;
}

// Percent-decoded text; none when the bytes are not UTF-8.
std::optional<QString> decode(QStringView text)
{
    if (!text.contains(u'%'))
        return text.toString();
    // Escapes stand for bytes, not characters: "%C3%A9" is two bytes and one "é", so the UTF-8
    // step must follow on the joined bytes.
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return decoded;
}

// The host of an authority: without user information and port. None when the port is not
// a number or the host does not decode.
std::optional<QString> hostOf(QStringView authority)
{
    // The last "@" ends the user information, so "a@b@host" gives "host".
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);
    QStringView host = authority;
    QStringView rest;
    // A bracketed address has colons of its own, so a port is looked for only after the bracket:
    // "[::1]:80" gives the host "[::1]", brackets kept, and the rest ":80".
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        host = authority.left(close + 1);
        rest = authority.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return std::nullopt;
    } else if (const qsizetype colon = authority.lastIndexOf(u':'); colon >= 0) {
        host = authority.left(colon);
        rest = authority.mid(colon);
    }
    // Starts at 1 to skip the colon; an empty port as in "host:" passes.
    for (qsizetype i = 1; i < rest.size(); ++i) {
        if (rest[i] < u'0' || rest[i] > u'9')
            return std::nullopt;
    }
    return decode(host);
}

} // namespace

std::optional<QString> DeepLink::parameter(const QString& name) const
{
    const auto it = parameters.constFind(name);
    if (it == parameters.cend())
        return std::nullopt;
    return *it;
}

std::optional<QString> DeepLink::schemeOf(const QString& text)
{
    const qsizetype colon = text.indexOf(u':');
    // Covers a missing colon (-1) and a leading one (0), so text[0] exists when it is read.
    if (colon <= 0 || !isAsciiLetter(text[0]))
        return std::nullopt;
    for (qsizetype i = 1; i < colon; ++i) {
        const QChar c = text[i];
        if (!isAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return std::nullopt;
    }
    return text.left(colon);
}

std::optional<DeepLink> DeepLink::parse(const QString& text)
{
    const std::optional<QString> scheme = schemeOf(text);
    if (!scheme || !splittable(text))
        return std::nullopt;

    DeepLink link;
    link.scheme = *scheme;

    QStringView rest = QStringView(text).mid(scheme->size() + 1);
    // The fragment goes first, because a "?" after "#" belongs to it: "s:p#a?b=1" has no
    // parameters.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0)
        rest = rest.left(hash);
    QStringView query;
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
        query = rest.mid(question + 1);
        rest = rest.left(question);
    }

    if (rest.startsWith(u"//"_s)) {
        QStringView authority = rest.mid(2);
        if (const qsizetype slash = authority.indexOf(u'/'); slash >= 0)
            authority = authority.left(slash);
        link.host = hostOf(authority);
        if (!link.host)
            return std::nullopt;
    }

    for (QStringView item : query.split(u'&')) {
        // Only the first "=" separates: "q=a=b" gives "q" the value "a=b", and "q=a%26b" gives
        // "a&b".
        const qsizetype equals = item.indexOf(u'=');
        if (equals < 0)
            continue;
        const std::optional<QString> name = decode(item.left(equals));
        const std::optional<QString> value = decode(item.mid(equals + 1));
        if (!name || !value || link.parameters.contains(*name))
            continue;
        link.parameters.insert(*name, *value);
    }
    return link;
}
