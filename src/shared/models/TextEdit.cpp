/*
 * Converts a text replacement to and from its two-key JSON object and hashes both fields.
 */
#include "shared/models/TextEdit.h"

#include "shared/models/JsonReader.h"
#include "shared/models/ModelHash.h"

using namespace Qt::StringLiterals;

QJsonObject TextEdit::toJson() const
{
    return QJsonObject{{u"old"_s, oldText}, {u"new"_s, newText}};
}

std::optional<TextEdit> TextEdit::fromJson(const QJsonValue& value)
{
    JsonReader r(value);
    TextEdit edit{.oldText = r.string("old"_L1), .newText = r.string("new"_L1)};
    // Either key missing, null or not a string rejects the whole edit.
    if (!r.ok())
        return std::nullopt;
    return edit;
}

size_t qHash(const TextEdit& edit, size_t seed) noexcept
{
    return ModelHash::all(seed, edit.oldText, edit.newText);
}
