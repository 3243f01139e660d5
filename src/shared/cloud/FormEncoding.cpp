/*
 * Joins pairs into one form body in list order, repeated keys included, escaping the values but
 * not the keys.
 */
#include "shared/cloud/FormEncoding.h"

namespace FormEncoding {
namespace {

bool staysPlain(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

} // namespace

QByteArray encodeValue(const QString& value)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // Going by code point keeps a surrogate pair together, so it is classified and encoded as one
    // character.
    for (const uint code : value.toUcs4()) {
        const auto c = static_cast<char32_t>(code);
        const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
        if (staysPlain(c)) {
            out += bytes;
            continue;
        }
        for (const char byte : bytes) {
            // Unsigned, as a negative char would give a negative index. "€" is E2 82 AC in UTF-8
            // and becomes "%E2%82%AC".
            const auto b = static_cast<unsigned char>(byte);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
    }
    return out;
}

QByteArray encode(const Pairs& pairs)
{
    QByteArray body;
    for (const auto& [key, value] : pairs) {
        // Empty only before the first pair, since each pair adds at least "=".
        if (!body.isEmpty())
            body += '&';
        body += key.toUtf8() + '=' + encodeValue(value);
    }
    return body;
}

} // namespace FormEncoding
