#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QUuid>

#include <optional>

// The stored JSON form shared by the state and transcript files: compact UTF-8 with
// "/" escaped inside strings, UUIDs as 36 upper-case characters, and reading that
// fails as a whole on the first thing that does not fit.
namespace JsonCoding {

// Compact UTF-8 JSON, with every "/" written as "\/".
QByteArray encode(const QJsonObject& object);
QByteArray encode(const QJsonArray& array);

// Parses a whole document; none when the bytes are not one JSON object or array.
std::optional<QJsonDocument> parse(const QByteArray& bytes);

// The bytes of each element of a document that is one JSON array of objects, found by
// its structure alone (each element still has to be parsed). None unless the bytes are
// "[", objects separated by commas, and "]", with JSON whitespace around them: anything
// else is left to parse(). Parsing a long array an element at a time keeps the parser's
// scratch memory from scattering between what the elements decode into.
std::optional<QList<QByteArrayView>> arrayElements(QByteArrayView bytes);

// 36 upper-case characters in groups of 8, 4, 4, 4 and 12.
QString uuidText(const QUuid& id);

// Exactly 36 characters in groups of 8-4-4-4-12 of hexadecimal digits in either case;
// braces, URNs, other lengths and stray characters give none.
std::optional<QUuid> parseUuid(QStringView text);

// A JSON array of records, each written with its toJson().
template <typename T>
QJsonArray writeList(const QList<T>& items)
{
    QJsonArray array;
    for (const T& item : items)
        array.append(item.toJson());
    return array;
}

// A JSON array whose every element reads with T::fromJson; none when the value is not
// an array or any element fails.
template <typename T>
std::optional<QList<T>> readList(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<T> items;
    items.reserve(array.size());
    for (const QJsonValue& element : array) {
        std::optional<T> item = T::fromJson(element);
        if (!item)
            return std::nullopt;
        items.append(std::move(*item));
    }
    return items;
}

} // namespace JsonCoding
