/*
 * Converts a workspace to and from its JSON record and hashes all its fields. Required fields are
 * always written, optional ones only when set, and reading turns a missing optional key back into
 * none. One JsonReader collects failures over the whole record, so a single bad field rejects the
 * workspace.
 */
#include "shared/models/Workspace.h"

#include "shared/models/JsonReader.h"
#include "shared/models/ModelHash.h"

using namespace Qt::StringLiterals;

QJsonObject Workspace::toJson() const
{
    QJsonObject o{
        {u"id"_s, JsonCoding::uuidText(id)},
        {u"repoID"_s, JsonCoding::uuidText(repoID)},
        {u"name"_s, name},
        {u"branch"_s, branch},
        {u"baseBranch"_s, baseBranch},
        {u"path"_s, path},
        {u"agent"_s, rawValue(agent)},
        {u"createdAt"_s, createdAt},
        {u"archived"_s, archived},
    };
    // This and the tests below ask whether a value is present, not what it is: `pinned` set to
    // false is still written, and so is an empty `extraChats`.
    if (sessionID)
        o.insert(u"sessionID"_s, *sessionID);
    if (prURL)
        o.insert(u"prURL"_s, *prURL);
    if (port)
        o.insert(u"port"_s, *port);
    if (model)
        o.insert(u"model"_s, *model);
    if (revertNote)
        o.insert(u"revertNote"_s, *revertNote);
    if (pinned)
        o.insert(u"pinned"_s, *pinned);
    if (extraChats)
        o.insert(u"extraChats"_s, JsonCoding::writeList(*extraChats));
    if (status)
        o.insert(u"status"_s, rawValue(*status));
    return o;
}

std::optional<Workspace> Workspace::fromJson(const QJsonValue& value)
{
    JsonReader r(value);
    Workspace w{
        .id = r.uuid("id"_L1),
        .repoID = r.uuid("repoID"_L1),
        .name = r.string("name"_L1),
        .branch = r.string("branch"_L1),
        .baseBranch = r.string("baseBranch"_L1),
        .path = r.string("path"_L1),
        .agent = r.enumeration<AgentKind>("agent"_L1),
        .sessionID = r.optionalString("sessionID"_L1),
        .createdAt = r.date("createdAt"_L1),
        .archived = r.boolean("archived"_L1),
        .prURL = r.optionalString("prURL"_L1),
        .port = r.optionalInteger("port"_L1),
        .model = r.optionalString("model"_L1),
        .revertNote = r.optionalString("revertNote"_L1),
        .pinned = r.optionalBoolean("pinned"_L1),
        .extraChats = r.optionalList<ChatTab>("extraChats"_L1),
        .status = r.optionalEnumeration<WorkspaceStatus>("status"_L1),
    };
    // An optional field of the wrong type, or a status text outside its table, reads as none just
    // like a missing key; only this test tells them apart.
    if (!r.ok())
        return std::nullopt;
    return w;
}

// A new field belongs in this list as well as in both conversions.
size_t qHash(const Workspace& w, size_t seed) noexcept
{
    return ModelHash::all(seed, w.id, w.repoID, w.name, w.branch, w.baseBranch, w.path, w.agent,
                          w.sessionID, w.createdAt, w.archived, w.prURL, w.port, w.model,
                          w.revertNote, w.pinned, w.extraChats, w.status);
}
