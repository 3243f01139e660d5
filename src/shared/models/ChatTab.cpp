/*
 * Stores a chat tab as a JSON object, restores it and hashes it. The session, model and revert
 * note get a key only when they are set, and fromJson() reads them as optional to match. A failed
 * read gives no tab at all rather than a partly filled one.
 */
#include "shared/models/ChatTab.h"

#include "shared/models/JsonReader.h"
#include "shared/models/ModelHash.h"

using namespace Qt::StringLiterals;

QJsonObject ChatTab::toJson() const
{
    QJsonObject o{
        {u"id"_s, JsonCoding::uuidText(id)},
        {u"title"_s, title},
        {u"agent"_s, rawValue(agent)},
    };
    if (sessionID)
        o.insert(u"sessionID"_s, *sessionID);
    if (model)
        o.insert(u"model"_s, *model);
    if (revertNote)
        o.insert(u"revertNote"_s, *revertNote);
    return o;
}

std::optional<ChatTab> ChatTab::fromJson(const QJsonValue& value)
{
    JsonReader r(value);
    ChatTab tab{
        .id = r.uuid("id"_L1),
        .title = r.string("title"_L1),
        .agent = r.enumeration<AgentKind>("agent"_L1),
        .sessionID = r.optionalString("sessionID"_L1),
        .model = r.optionalString("model"_L1),
        .revertNote = r.optionalString("revertNote"_L1),
    };
    // One check serves all six reads, because the reader remembers a failure.
    if (!r.ok())
        return std::nullopt;
    return tab;
}

size_t qHash(const ChatTab& tab, size_t seed) noexcept
{
    return ModelHash::all(seed, tab.id, tab.title, tab.agent, tab.sessionID, tab.model, tab.revertNote);
}
