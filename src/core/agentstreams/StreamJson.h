#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// Strictly typed reads of the agents' JSON lines: a member of another type than asked
// for counts as absent, never as a converted value.
namespace StreamJson {

// The line as a JSON object, or none when it is not JSON or not an object.
std::optional<QJsonObject> object(const QString& line);

std::optional<QString> string(const QJsonObject& object, const QString& key);
std::optional<QJsonObject> object(const QJsonObject& object, const QString& key);

// The elements of an array whose every element is an object; none when the value is not
// an array or holds anything else.
std::optional<QList<QJsonObject>> objects(const QJsonValue& value);
std::optional<QList<QJsonObject>> objects(const QJsonObject& object, const QString& key);

// A number with a whole value that fits a signed 64-bit integer.
std::optional<qint64> integer(const QJsonObject& object, const QString& key);
std::optional<double> number(const QJsonObject& object, const QString& key);

bool isTrue(const QJsonObject& object, const QString& key);

// A fresh random id in the upper-case 36-character form, for tool calls that carry none.
QString freshId();

} // namespace StreamJson
