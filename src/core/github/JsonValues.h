#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <cmath>
#include <limits>
#include <optional>

// Typed reads of JSON values from outside: a value counts only when it has the expected
// type; anything else, null included, reads as missing.
namespace JsonValues {

inline std::optional<QString> text(const QJsonValue& v)
{
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// Whole numbers only: 3 counts, 3.5 and "3" do not.
inline std::optional<qint64> integer(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9007199254740992.0)
        return std::nullopt;
    return qint64(d);
}

inline std::optional<bool> boolean(const QJsonValue& v)
{
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

// An array whose elements are all objects; one element of another kind spoils the whole list.
inline std::optional<QList<QJsonObject>> objects(const QJsonValue& v)
{
    if (!v.isArray())
        return std::nullopt;
    QList<QJsonObject> out;
    const QJsonArray array = v.toArray();
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return std::nullopt;
        out.append(element.toObject());
    }
    return out;
}

// The "login" text of an object's "author" object.
inline std::optional<QString> authorLogin(const QJsonObject& o)
{
    const QJsonValue author = o.value(QStringLiteral("author"));
    if (!author.isObject())
        return std::nullopt;
    return text(author.toObject().value(QStringLiteral("login")));
}

} // namespace JsonValues
