/*
 * Parses text into a JSON object and reads single values out of one, giving none instead of
 * converting when the type differs. The overloads that take a key look the value up and pass it to
 * the matching type check. A missing key arrives there as an undefined value, which fails every
 * type test, so no lookup needs a check of its own. Nothing is kept between calls.
 */
#include "shared/models/JsonValues.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace JsonValues {

std::optional<QJsonObject> parseObject(const QString& json)
{
    // The temporary byte array lives until the end of this full expression, so the view stays
    // valid for the whole nested call.
    return parseObject(QByteArrayView(json.toUtf8()));
}

std::optional<QJsonObject> parseObject(QByteArrayView utf8)
{
    QJsonParseError error;
    // The parser reads the bytes where they are; nothing keeps them past this call.
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(utf8.data(), utf8.size()), &error);
    // Decoding puts replacement characters where sequences are invalid, and encoding again gives
    // valid UTF-8. The second parse overwrites `error`, so the test below judges the last attempt.
    if (error.error == QJsonParseError::IllegalUTF8String)
        doc = QJsonDocument::fromJson(QString::fromUtf8(utf8).toUtf8(), &error);
    // Valid JSON with another top level, such as [1], parses without error and is turned away by
    // isObject().
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::optional<QString> string(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> string(const QJsonObject& object, const QString& key)
{
    return string(object.value(key));
}

std::optional<QString> string(const QJsonObject& object, QLatin1StringView key)
{
    return string(object.value(key));
}

static std::optional<QJsonObject> object(const QJsonValue& v)
{
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}

std::optional<QJsonObject> object(const QJsonObject& object, const QString& key)
{
    // The parameter hides the function of the same name, so the call has to be qualified.
    return JsonValues::object(object.value(key));
}

std::optional<QJsonObject> object(const QJsonObject& object, QLatin1StringView key)
{
    return JsonValues::object(object.value(key));
}

std::optional<QList<QJsonObject>> objects(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<QJsonObject> result;
    result.reserve(array.size());
    // An empty array skips the loop and gives an empty list, which callers can tell from none.
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return std::nullopt;
        result.append(element.toObject());
    }
    return result;
}

std::optional<QList<QJsonObject>> objects(const QJsonObject& object, const QString& key)
{
    return objects(object.value(key));
}

std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // 2^63 itself is a double but no longer an int64.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    // The range test has to come first, as converting a double outside the range of qint64 is
    // undefined behaviour.
    return static_cast<qint64>(d);
}

std::optional<qint64> integer(const QJsonObject& object, const QString& key)
{
    return integer(object.value(key));
}

static std::optional<double> number(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

std::optional<double> number(const QJsonObject& object, const QString& key)
{
    return number(object.value(key));
}

std::optional<bool> boolean(const QJsonValue& value)
{
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

bool isTrue(const QJsonObject& object, const QString& key)
{
    // Missing, null, 1 and "true" all come out as false.
    return boolean(object.value(key)).value_or(false);
}

} // namespace JsonValues
