/*
 * Turns typed parameters into ToolCall values and reads typed values back out of the service's
 * JSON. Most builders start from project(), which puts the project's id in, then chain further
 * members and end with call(), which pairs the tool's name with the collected object. Nothing is
 * sent and no argument is checked here: empty texts and odd numbers go into the call as given. The
 * readers share no state with the builders and test a member's JSON type before they take its
 * value.
 */
#include "shared/cloud/CloudTools.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace CloudTools {
namespace {

// Arguments are built member by member: the JSON types are the point of these builders.
class Args {
public:
    // Each adder returns the same object so that calls chain. A key added twice keeps the last
    // value, as QJsonObject::insert replaces.
    Args& text(const QString& key, const QString& value)
    {
        m_object.insert(key, value);
        return *this;
    }
    Args& number(const QString& key, qint64 value)
    {
        m_object.insert(key, value);
        return *this;
    }
    Args& flag(const QString& key, bool value)
    {
        m_object.insert(key, value);
        return *this;
    }
    // Copies the members collected so far, so the result does not depend on the Args, which is
    // often a temporary.
    ToolCall call(const QString& tool) const { return {tool, m_object}; }

private:
    QJsonObject m_object;
};

// Returned by value: a chain on the temporary stays valid until the end of the full expression, by
// when call() has copied the members. For example, project("p1").text("path", "a.txt") holds
// {"project_id": "p1", "path": "a.txt"}.
Args project(const QString& projectID)
{
    Args args;
    args.text(u"project_id"_s, projectID);
    return args;
}

} // namespace

ToolCall listProjects(int limit) { return Args().number(u"limit"_s, limit).call(u"list_projects"_s); }

ToolCall createProject(const QString& name) { return Args().text(u"name"_s, name).call(u"create_project"_s); }

ToolCall listProjectFiles(const QString& projectID) { return project(projectID).call(u"list_project_files"_s); }

ToolCall readProjectFile(const QString& projectID, const QString& path)
{
    return project(projectID).text(u"path"_s, path).call(u"read_project_file"_s);
}

ToolCall writeFile(const QString& projectID, const QString& path, const QString& content)
{
    return project(projectID).text(u"path"_s, path).text(u"content"_s, content).call(u"write_file"_s);
}

ToolCall deployProject(const QString& projectID) { return project(projectID).call(u"deploy_project"_s); }

ToolCall runAgent(const QString& projectID, const QString& message)
{
    return project(projectID).text(u"message"_s, message).call(u"run_agent"_s);
}

ToolCall checkVulnerabilities(const QString& projectID)
{
    return project(projectID).call(u"check_vulnerabilities"_s);
}

ToolCall listCheckpoints(const QString& projectID) { return project(projectID).call(u"list_checkpoints"_s); }

ToolCall createCheckpoint(const QString& projectID, const QString& name)
{
    return project(projectID).text(u"name"_s, name).call(u"create_checkpoint"_s);
}

ToolCall restoreCheckpoint(const QString& projectID, const QString& checkpointID)
{
    return project(projectID).text(u"checkpoint_id"_s, checkpointID).call(u"restore_checkpoint"_s);
}

ToolCall getFileHistory(const QString& projectID, const QString& path, std::optional<qint64> version)
{
    Args args = project(projectID);
    args.text(u"path"_s, path);
    // Tests for presence, not for the number: version 0 is sent as 0, while none leaves the member
    // out altogether.
    if (version)
        args.number(u"version"_s, *version);
    return args.call(u"get_file_history"_s);
}

ToolCall listFileComments(const QString& projectID, bool includeResolved, const std::optional<QString>& path)
{
    Args args = project(projectID);
    // Sent even when false, so the call does not depend on the service's default.
    args.flag(u"include_resolved"_s, includeResolved);
    // An empty but present path is still sent, as "". Only nullopt drops the member.
    if (path)
        args.text(u"path"_s, *path);
    return args.call(u"list_file_comments"_s);
}

// The line number goes out unchanged, with no shift between counting from 0 and counting from 1.
ToolCall addFileComment(const QString& projectID, const QString& path, qint64 line, const QString& body)
{
    return project(projectID)
        .text(u"path"_s, path)
        .number(u"line"_s, line)
        .text(u"body"_s, body)
        .call(u"add_file_comment"_s);
}

// False is sent as well, so this one builder serves both directions.
ToolCall resolveFileComment(const QString& projectID, const QString& commentID, bool resolved)
{
    return project(projectID)
        .text(u"comment_id"_s, commentID)
        .flag(u"resolved"_s, resolved)
        .call(u"resolve_file_comment"_s);
}

ToolCall searchFiles(const QString& projectID, const QString& query)
{
    return project(projectID).text(u"query"_s, query).call(u"search_files"_s);
}

ToolCall listEnvVars(const QString& projectID, const QString& environment)
{
    return project(projectID).text(u"environment"_s, environment).call(u"list_env_vars"_s);
}

// The value is put in as given whatever isSecret says; the flag only travels beside it.
ToolCall setEnvVar(const QString& projectID, const QString& key, const QString& value, const QString& environment,
                   bool isSecret)
{
    return project(projectID)
        .text(u"key"_s, key)
        .text(u"value"_s, value)
        .text(u"environment"_s, environment)
        .flag(u"is_secret"_s, isSecret)
        .call(u"set_env_var"_s);
}

ToolCall deleteEnvVar(const QString& projectID, const QString& key, const QString& environment)
{
    return project(projectID).text(u"key"_s, key).text(u"environment"_s, environment).call(u"delete_env_var"_s);
}

ToolCall listDeployments(const QString& projectID) { return project(projectID).call(u"list_deployments"_s); }

// Both texts are always sent, an empty one as "", so a caller that changes one has to supply the
// other too.
ToolCall updateProject(const QString& projectID, const QString& name, const QString& description)
{
    return project(projectID).text(u"name"_s, name).text(u"description"_s, description).call(u"update_project"_s);
}

// Uses the same tool as updateProject() but sends neither name nor description.
ToolCall setProjectArchived(const QString& projectID, bool archived)
{
    return project(projectID).flag(u"archived"_s, archived).call(u"update_project"_s);
}

// The name is passed on as it is; it is not compared with the project's name here.
ToolCall deleteProject(const QString& projectID, const QString& confirmName)
{
    return project(projectID).text(u"confirm_name"_s, confirmName).call(u"delete_project"_s);
}

ToolCall getCreditBalance(int days) { return Args().number(u"days"_s, days).call(u"get_credit_balance"_s); }

QList<QJsonObject> objects(const QJsonObject& structured, const QString& key)
{
    QList<QJsonObject> out;
    // toArray() gives an empty array for a missing key or another type, so the loop then does not
    // run. From [{"id": 1}, 2, {"id": 3}] the two objects come out, in their order.
    for (const QJsonValue& value : structured.value(key).toArray()) {
        if (value.isObject())
            out.append(value.toObject());
    }
    return out;
}

std::optional<QJsonObject> object(const QJsonObject& structured, const QString& key)
{
    const QJsonValue value = structured.value(key);
    // toObject() alone would turn a missing member into an empty object, which the caller could
    // not tell from a real {}.
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

QString string(const QJsonObject& object, const QString& key, const QString& fallback)
{
    const QJsonValue value = object.value(key);
    // The number 5 gives the fallback, not "5"; a present but empty text is returned as it is.
    return value.isString() ? value.toString() : fallback;
}

qint64 integer(const QJsonObject& object, const QString& key, qint64 fallback)
{
    // A fraction, or a number past what qint64 holds, gives the fallback too.
    return object.value(key).toInteger(fallback);
}

bool boolean(const QJsonObject& object, const QString& key, bool fallback)
{
    const QJsonValue value = object.value(key);
    // Only a JSON Boolean counts: 1, "true" and null give the fallback.
    return value.isBool() ? value.toBool() : fallback;
}

} // namespace CloudTools
