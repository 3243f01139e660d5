/*
 * Converts a to-do step to and from its two-key JSON object and hashes both fields.
 */
#include "shared/models/TodoItem.h"

#include "shared/models/JsonReader.h"
#include "shared/models/ModelHash.h"

using namespace Qt::StringLiterals;

QJsonObject TodoItem::toJson() const
{
    return QJsonObject{{u"text"_s, text}, {u"status"_s, status}};
}

std::optional<TodoItem> TodoItem::fromJson(const QJsonValue& value)
{
    JsonReader r(value);
    // Status is read as plain text, so an unknown status is accepted.
    TodoItem item{.text = r.string("text"_L1), .status = r.string("status"_L1)};
    if (!r.ok())
        return std::nullopt;
    return item;
}

size_t qHash(const TodoItem& item, size_t seed) noexcept
{
    return ModelHash::all(seed, item.text, item.status);
}
