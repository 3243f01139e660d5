#include "shared/models/JsonCoding.h"

namespace JsonCoding {
namespace {

// In compact output "/" can only occur inside strings (it is neither structure nor part
// of a number), so escaping every one of them after serialising is exact.
QByteArray escapeSlashes(QByteArray json)
{
    return json.replace('/', "\\/");
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

} // namespace

QByteArray encode(const QJsonObject& object)
{
    return escapeSlashes(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QByteArray encode(const QJsonArray& array)
{
    return escapeSlashes(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::optional<QJsonDocument> parse(const QByteArray& bytes)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return std::nullopt;
    return document;
}

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace ? text[i] != u'-' : !isHexDigit(text[i]))
            return std::nullopt;
    }
    const QUuid id = QUuid::fromString(text);
    // The nil UUID is a valid text too; fromString also returns it on failure, but the
    // shape was checked above.
    return id;
}

} // namespace JsonCoding
