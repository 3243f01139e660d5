#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One call of a service tool: its name and its arguments, with integers and Booleans as
// JSON numbers and Booleans, as the service checks them.
struct ToolCall {
    QString tool;
    QJsonObject arguments;

    bool operator==(const ToolCall&) const = default;
};

// The service's tools as the app calls them, and loose readers of their structured
// results: a missing member, or one of another type, reads as the given default, so that a
// service that adds, drops or retypes a member never fails a view.
namespace CloudTools {

ToolCall listProjects(int limit = 100);
ToolCall createProject(const QString& name);
ToolCall listProjectFiles(const QString& projectID);
ToolCall readProjectFile(const QString& projectID, const QString& path);
ToolCall writeFile(const QString& projectID, const QString& path, const QString& content);
ToolCall deployProject(const QString& projectID);
ToolCall runAgent(const QString& projectID, const QString& message);
ToolCall checkVulnerabilities(const QString& projectID);
ToolCall listCheckpoints(const QString& projectID);
ToolCall createCheckpoint(const QString& projectID, const QString& name);
ToolCall restoreCheckpoint(const QString& projectID, const QString& checkpointID);
// Without a version the service lists the file's versions; with one it gives that version.
ToolCall getFileHistory(const QString& projectID, const QString& path, std::optional<qint64> version = std::nullopt);
ToolCall listFileComments(const QString& projectID, bool includeResolved,
                          const std::optional<QString>& path = std::nullopt);
ToolCall addFileComment(const QString& projectID, const QString& path, qint64 line, const QString& body);
ToolCall resolveFileComment(const QString& projectID, const QString& commentID, bool resolved);
ToolCall searchFiles(const QString& projectID, const QString& query);
ToolCall listEnvVars(const QString& projectID, const QString& environment);
ToolCall setEnvVar(const QString& projectID, const QString& key, const QString& value, const QString& environment,
                   bool isSecret);
ToolCall deleteEnvVar(const QString& projectID, const QString& key, const QString& environment);
ToolCall listDeployments(const QString& projectID);
// update_project, either renaming and describing the project or archiving it.
ToolCall updateProject(const QString& projectID, const QString& name, const QString& description);
ToolCall setProjectArchived(const QString& projectID, bool archived);
ToolCall deleteProject(const QString& projectID, const QString& confirmName);
ToolCall getCreditBalance(int days = 30);

// The objects of the array under the key; anything else in it is skipped, and a missing
// key or a value that is no array gives none.
QList<QJsonObject> objects(const QJsonObject& structured, const QString& key);

// The object under the key, else none.
std::optional<QJsonObject> object(const QJsonObject& structured, const QString& key);

QString string(const QJsonObject& object, const QString& key, const QString& fallback = {});
// A whole number; a fraction, a text or a Boolean gives the fallback.
qint64 integer(const QJsonObject& object, const QString& key, qint64 fallback = 0);
bool boolean(const QJsonObject& object, const QString& key, bool fallback = false);

} // namespace CloudTools
