/*
 * Reads typed fields out of one JSON object and remembers a failure instead of stopping at it, so
 * a caller can read a whole record and check ok() once at the end. Strings, booleans and integers
 * are read through their optional versions, with optionalOrFail() applied to the result; dates,
 * UUIDs and lists test the value themselves.
 */
#include "shared/models/JsonReader.h"

JsonReader::JsonReader(const QJsonValue& value)
{
    if (value.isObject())
        m_object = value.toObject();
    else
        fail();
}

QString JsonReader::string(QLatin1StringView key)
{
    return optionalOrFail(key, optionalString(key));
}

std::optional<QString> JsonReader::optionalString(QLatin1StringView key)
{
    const QJsonValue v = m_object.value(key);
    if (isAbsent(v))
        return std::nullopt;
    // A value of the wrong type is a failure even for an optional field, not the same as an absent
    // one.
    if (!v.isString()) {
        fail();
        return std::nullopt;
    }
    return v.toString();
}

bool JsonReader::boolean(QLatin1StringView key)
{
    return optionalOrFail(key, optionalBoolean(key));
}

std::optional<bool> JsonReader::optionalBoolean(QLatin1StringView key)
{
    const QJsonValue v = m_object.value(key);
    if (isAbsent(v))
        return std::nullopt;
    if (!v.isBool()) {
        fail();
        return std::nullopt;
    }
    return v.toBool();
}

qint64 JsonReader::integer(QLatin1StringView key)
{
    return optionalOrFail(key, optionalInteger(key));
}

std::optional<qint64> JsonReader::optionalInteger(QLatin1StringView key)
{
    const QJsonValue v = m_object.value(key);
    if (isAbsent(v))
        return std::nullopt;
    // toInteger gives its fallback for anything that is not a whole qint64; two
    // different fallbacks tell a real value from the fallback.
    const qint64 a = v.toInteger(0);
    // For 1.5 the two calls give 0 and 1, so the read fails; a stored 0 gives 0 both times.
    if (!v.isDouble() || a != v.toInteger(1)) {
        fail();
        return std::nullopt;
    }
    return a;
}

double JsonReader::date(QLatin1StringView key)
{
    const QJsonValue v = m_object.value(key);
    // A missing key gives an undefined value, which is not a number either, so it fails here too.
    if (!v.isDouble()) {
        fail();
        return 0;
    }
    return v.toDouble();
}

QUuid JsonReader::uuid(QLatin1StringView key)
{
    const QJsonValue v = m_object.value(key);
    std::optional<QUuid> id = v.isString() ? JsonCoding::parseUuid(v.toString()) : std::nullopt;
    // The nil UUID returned below could also be a stored id; only the recorded failure tells them
    // apart.
    if (!id) {
        fail();
        return {};
    }
    return *id;
}

QStringList JsonReader::stringList(QLatin1StringView key)
{
    const QJsonValue v = m_object.value(key);
    if (!v.isArray()) {
        fail();
        return {};
    }
    QStringList result;
    for (const QJsonValue& element : v.toArray()) {
        // One wrong element discards the strings gathered so far, while an empty array is a valid
        // empty list.
        if (!element.isString()) {
            fail();
            return {};
        }
        result.append(element.toString());
    }
    return result;
}
