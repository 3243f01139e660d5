#pragma once

#include "shared/models/JsonCoding.h"
#include "shared/models/RawEnum.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// Reads the fields of one stored record. Every accessor returns the field's value, or
// a default and marks the whole record failed when the key is required but missing or
// null, or when the value has the wrong JSON type or does not parse. Optional
// accessors give none for a missing key or a JSON null. Check ok() once at the end.
class JsonReader {
public:
    // Fails at once unless the value is a JSON object.
    explicit JsonReader(const QJsonValue& value);

    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }
    const QJsonObject& object() const { return m_object; }

    QString string(QLatin1StringView key);
    std::optional<QString> optionalString(QLatin1StringView key);
    bool boolean(QLatin1StringView key);
    std::optional<bool> optionalBoolean(QLatin1StringView key);
    // A whole number that fits 64 bits; a fraction fails.
    qint64 integer(QLatin1StringView key);
    std::optional<qint64> optionalInteger(QLatin1StringView key);
    // Seconds since 2001-01-01 UTC; an integer reads as well.
    double date(QLatin1StringView key);
    QUuid uuid(QLatin1StringView key);
    QStringList stringList(QLatin1StringView key);

    template <typename E>
    E enumeration(QLatin1StringView key)
    {
        return optionalOrFail(key, optionalEnumeration<E>(key));
    }

    template <typename E>
    std::optional<E> optionalEnumeration(QLatin1StringView key)
    {
        const QJsonValue v = m_object.value(key);
        if (isAbsent(v))
            return std::nullopt;
        std::optional<E> result = v.isString() ? fromRawValue<E>(v.toString()) : std::nullopt;
        if (!result)
            fail();
        return result;
    }

    // A nested record read with T::fromJson.
    template <typename T>
    T record(QLatin1StringView key)
    {
        return optionalOrFail(key, optionalRecord<T>(key));
    }

    template <typename T>
    std::optional<T> optionalRecord(QLatin1StringView key)
    {
        const QJsonValue v = m_object.value(key);
        if (isAbsent(v))
            return std::nullopt;
        std::optional<T> result = T::fromJson(v);
        if (!result)
            fail();
        return result;
    }

    // A JSON array of records read with T::fromJson.
    template <typename T>
    QList<T> list(QLatin1StringView key)
    {
        return optionalOrFail(key, optionalList<T>(key));
    }

    template <typename T>
    std::optional<QList<T>> optionalList(QLatin1StringView key)
    {
        const QJsonValue v = m_object.value(key);
        if (isAbsent(v))
            return std::nullopt;
        std::optional<QList<T>> result = JsonCoding::readList<T>(v);
        if (!result)
            fail();
        return result;
    }

private:
    static bool isAbsent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

    // A required key: marks the record failed when the optional read gave nothing
    // (absent or null); a wrong value already failed it.
    template <typename T>
    T optionalOrFail(QLatin1StringView key, std::optional<T> value)
    {
        Q_UNUSED(key);
        if (!value) {
            fail();
            return T{};
        }
        return std::move(*value);
    }

    QJsonObject m_object;
    bool m_ok = true;
};
