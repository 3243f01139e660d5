/*
 * Stores a tool payload as an object whose single key names the active case and whose value holds
 * that case's fields, and reads it back. Both directions rely on the position in `caseKeys` being
 * the variant's index. The hash takes in that index too, then calls the overload for the active
 * case.
 */
#include "shared/models/ToolPayload.h"

#include "shared/models/JsonReader.h"
#include "shared/models/ModelHash.h"

using namespace Qt::StringLiterals;

namespace {

// Values without a label are stored under "_0".
const QString unlabelled = u"_0"_s;

// The order must match the alternatives of ToolPayload::Value and the switch in fromJson; moving
// one entry alone would store or read a payload under another case's name.
constexpr std::array<QLatin1StringView, 5> caseKeys{"edit"_L1, "write"_L1, "todos"_L1,
                                                    "command"_L1, "files"_L1};

QJsonArray stringArray(const QStringList& strings)
{
    QJsonArray array;
    for (const QString& s : strings)
        array.append(s);
    return array;
}

} // namespace

QJsonObject ToolPayload::toJson() const
{
    const QString key = caseKeys[value.index()];
    QJsonObject inner;
    // Each accessor gives null unless its case is active, so at most one branch fills `inner`.
    if (const Edit* c = edit()) {
        inner.insert(u"path"_s, c->path);
        inner.insert(u"edits"_s, JsonCoding::writeList(c->edits));
    } else if (const Write* c = write()) {
        inner.insert(u"path"_s, c->path);
        inner.insert(u"content"_s, c->content);
    } else if (const Todos* c = todos()) {
        inner.insert(unlabelled, JsonCoding::writeList(c->items));
    } else if (const Command* c = command()) {
        inner.insert(unlabelled, c->command);
    } else if (const Files* c = files()) {
        inner.insert(unlabelled, stringArray(c->paths));
    }
    return QJsonObject{{key, inner}};
}

std::optional<ToolPayload> ToolPayload::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();

    // The array's size, 5, stands for "no key found yet", as valid positions end at 4.
    std::size_t found = caseKeys.size();
    for (std::size_t i = 0; i < caseKeys.size(); ++i) {
        if (object.contains(caseKeys[i])) {
            // A second case key makes the payload ambiguous, so it is rejected.
            if (found != caseKeys.size())
                return std::nullopt;
            found = i;
        }
    }
    if (found == caseKeys.size())
        return std::nullopt;

    // The reader works on the inner object; an inner value of another type fails it at once.
    JsonReader r(object.value(caseKeys[found]));
    const auto _0 = "_0"_L1;
    ToolPayload payload;
    switch (found) {
    case 0:
        payload = Edit{.path = r.string("path"_L1), .edits = r.list<TextEdit>("edits"_L1)};
        break;
    case 1:
        payload = Write{.path = r.string("path"_L1), .content = r.string("content"_L1)};
        break;
    case 2:
        payload = Todos{.items = r.list<TodoItem>(_0)};
        break;
    case 3:
        payload = Command{.command = r.string(_0)};
        break;
    default:
        payload = Files{.paths = r.stringList(_0)};
        break;
    }
    // After a failed read the payload may hold default values, so it must not be returned.
    if (!r.ok())
        return std::nullopt;
    return payload;
}

// These overloads sit in the namespace of their structs so that argument-dependent lookup finds
// them from ModelHash::variant.
size_t ToolPayloadCase::qHash(const Edit& c, size_t seed) noexcept
{
    return ModelHash::all(seed, c.path, c.edits);
}

size_t ToolPayloadCase::qHash(const Write& c, size_t seed) noexcept
{
    return ModelHash::all(seed, c.path, c.content);
}

size_t ToolPayloadCase::qHash(const Todos& c, size_t seed) noexcept
{
    return ModelHash::all(seed, c.items);
}

size_t ToolPayloadCase::qHash(const Command& c, size_t seed) noexcept
{
    return ModelHash::all(seed, c.command);
}

size_t ToolPayloadCase::qHash(const Files& c, size_t seed) noexcept
{
    return ModelHash::all(seed, c.paths);
}

size_t qHash(const ToolPayload& payload, size_t seed) noexcept
{
    return ModelHash::variant(seed, payload.value);
}
