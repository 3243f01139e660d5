#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// Strictly typed reads of JSON from outside (the agents' event lines, gh's output): a
// value counts only when it has the type asked for; anything else, null included, reads
// as missing, never as a converted value.
namespace JsonValues {

// The text as a JSON object; none when it is not JSON or not an object.
std::optional<QJsonObject> parseObject(const QString& json);
// The same from UTF-8 as a program wrote it; invalid sequences read as replacement
// characters, as they do in decoded text.
std::optional<QJsonObject> parseObject(QByteArrayView utf8);

std::optional<QString> string(const QJsonValue& value);
std::optional<QString> string(const QJsonObject& object, const QString& key);
// Keys written in Latin-1 are found without converting the object's keys for comparison.
std::optional<QString> string(const QJsonObject& object, QLatin1StringView key);

std::optional<QJsonObject> object(const QJsonObject& object, const QString& key);
std::optional<QJsonObject> object(const QJsonObject& object, QLatin1StringView key);

// An array whose every element is an object; one element of another kind spoils the
// whole list.
std::optional<QList<QJsonObject>> objects(const QJsonValue& value);
std::optional<QList<QJsonObject>> objects(const QJsonObject& object, const QString& key);

// A number with a whole value that fits a signed 64-bit integer: 3 counts, 3.5 and "3" do not.
std::optional<qint64> integer(const QJsonValue& value);
std::optional<qint64> integer(const QJsonObject& object, const QString& key);

std::optional<double> number(const QJsonObject& object, const QString& key);

std::optional<bool> boolean(const QJsonValue& value);
// True only for the JSON value true.
bool isTrue(const QJsonObject& object, const QString& key);

} // namespace JsonValues
