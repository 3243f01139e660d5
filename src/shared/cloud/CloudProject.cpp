/*
 * Reads a project from the service's JSON member by member, so that a missing or wrongly typed one
 * doesn't spoil the rest, and hashes the same members that equality compares.
 */
#include "shared/cloud/CloudProject.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> optionalString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

CloudProject CloudProject::fromJson(const QJsonObject& object)
{
    CloudProject project;
    project.id = optionalString(object, u"id"_s).value_or(QString());
    project.name = optionalString(object, u"name"_s).value_or(u"Untitled"_s);
    project.description = optionalString(object, u"description"_s);
    project.status = optionalString(object, u"status"_s);
    project.githubRepo = optionalString(object, u"github_repo_url"_s);
    project.updatedAt = optionalString(object, u"updated_at"_s).value_or(QString());
    const QJsonValue shared = object.value(u"shared"_s);
    // Only a JSON true counts; the text "true" or the number 1 gives false.
    project.shared = shared.isBool() && shared.toBool();
    return project;
}

size_t qHash(const CloudProject& project, size_t seed)
{
    // Keeps a missing text apart from an empty one: none gives "0", an empty text "1", and the
    // text "0" gives "10".
    const auto text = [](const std::optional<QString>& value) { return value ? u'1' + *value : u"0"_s; };
    return qHashMulti(seed, project.id, project.name, text(project.description), text(project.status),
                      text(project.githubRepo), project.updatedAt, project.shared);
}
