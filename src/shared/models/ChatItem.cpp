/*
 * Writes transcript entries as JSON objects, reads them back and hashes them. Reading is all or
 * nothing: one JsonReader gathers failures over all the fields, and an item comes out only if none
 * failed. Tool items then pass through shareRepeatedText(), which changes where strings are stored
 * but not what they say, so equality and hash are unaffected.
 */
#include "shared/models/ChatItem.h"

#include "shared/models/JsonReader.h"
#include "shared/models/ModelHash.h"

using namespace Qt::StringLiterals;

QJsonObject ChatItem::toJson() const
{
    QJsonObject o{
        {u"id"_s, JsonCoding::uuidText(id)},
        {u"kind"_s, rawValue(kind)},
        {u"text"_s, text},
        {u"failed"_s, failed},
        {u"date"_s, date},
    };
    // Unset fields get no key, while an empty string is still written, so the JSON keeps unset and
    // empty apart.
    if (detail)
        o.insert(u"detail"_s, *detail);
    if (output)
        o.insert(u"output"_s, *output);
    if (toolID)
        o.insert(u"toolID"_s, *toolID);
    if (checkpoint)
        o.insert(u"checkpoint"_s, *checkpoint);
    if (payload)
        o.insert(u"payload"_s, payload->toJson());
    return o;
}

namespace {

// A long transcript holds thousands of tool items: the common titles point at static text
// instead of a copy each, and a payload that repeats the detail (a command, a file's path)
// shares its string.
void shareRepeatedText(ChatItem& item)
{
    static const QString titles[] = {u"Bash"_s, u"Read"_s, u"Edit"_s, u"MultiEdit"_s, u"Write"_s, u"Grep"_s,
                                     u"Glob"_s, u"TodoWrite"_s, u"WebFetch"_s, u"WebSearch"_s, u"Task"_s,
                                     u"NotebookEdit"_s, u"Run"_s, u"Search"_s, u"Tool"_s};
    for (const QString& title : titles) {
        if (item.text == title) {
            // Assigning an equal string is not idle: QString is implicitly shared, so the item
            // lets go of its own buffer and refers to the static one.
            item.text = title;
            break;
        }
    }
    if (!item.detail || !item.payload)
        return;
    const QString& detail = *item.detail;
    std::visit(
        [&](auto& c) {
            using Case = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<Case, ToolPayload::Command>) {
                // The same assignment between equal strings; the two share a buffer until one is
                // modified and detaches.
                if (c.command == detail)
                    c.command = detail;
            } else if constexpr (std::is_same_v<Case, ToolPayload::Edit> || std::is_same_v<Case, ToolPayload::Write>) {
                if (c.path == detail)
                    c.path = detail;
            }
        },
        item.payload->value);
}

} // namespace

std::optional<ChatItem> ChatItem::fromJson(const QJsonValue& value)
{
    JsonReader r(value);
    // Designated initialisers have to follow the order in which the struct declares its members.
    ChatItem item{
        .id = r.uuid("id"_L1),
        .kind = r.enumeration<Kind>("kind"_L1),
        .text = r.string("text"_L1),
        .detail = r.optionalString("detail"_L1),
        .output = r.optionalString("output"_L1),
        .toolID = r.optionalString("toolID"_L1),
        .failed = r.boolean("failed"_L1),
        .date = r.date("date"_L1),
        .checkpoint = r.optionalString("checkpoint"_L1),
        .payload = r.optionalRecord<ToolPayload>("payload"_L1),
    };
    // A failed read has left only a filler in its field, so the item must not be used before this
    // check.
    if (!r.ok())
        return std::nullopt;
    if (item.kind == Kind::tool)
        shareRepeatedText(item);
    return item;
}

size_t qHash(const ChatItem& item, size_t seed) noexcept
{
    return ModelHash::all(seed, item.id, item.kind, item.text, item.detail, item.output, item.toolID,
                          item.failed, item.date, item.checkpoint, item.payload);
}
