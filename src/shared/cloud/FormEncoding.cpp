#include "shared/cloud/FormEncoding.h"

namespace FormEncoding {
namespace {

bool staysPlain(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

QByteArray encodeValue(const QString& value)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const uint code : value.toUcs4()) {
        const auto c = static_cast<char32_t>(code);
        const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
        if (staysPlain(c)) {
            out += bytes;
            continue;
        }
        for (const char byte : bytes) {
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
        if (!body.isEmpty())
            body += '&';
        body += key.toUtf8() + '=' + encodeValue(value);
    }
    return body;
}

} // namespace FormEncoding
