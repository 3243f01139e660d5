#include "FakeCloudModel.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

const QString stamp = u"2026-01-02T03:04:05Z"_s;

QJsonObject textResult(const QString& text, const QJsonObject& structured = {}, bool isError = false)
{
    QJsonObject item;
    item.insert(u"type"_s, u"text"_s);
    item.insert(u"text"_s, text);
    QJsonObject result;
    result.insert(u"content"_s, QJsonArray{item});
    if (!structured.isEmpty())
        result.insert(u"structuredContent"_s, structured);
    if (isError)
        result.insert(u"isError"_s, true);
    return result;
}

QJsonObject failure(const QString& text) { return textResult(text, {}, true); }

// The arguments' JSON types, as "name:type" with a "?" for optional members; the types
// are string, integer and boolean. Answers the first complaint, or none.
std::optional<QString> checkArguments(const QJsonObject& arguments, const QStringList& spec)
{
    for (const QString& entry : spec) {
        QString name = entry.section(u':', 0, 0);
        const QString type = entry.section(u':', 1);
        const bool optional = name.endsWith(u'?');
        if (optional)
            name.chop(1);
        const QJsonValue value = arguments.value(name);
        if (value.isUndefined()) {
            if (optional)
                continue;
            return u"Missing argument: "_s + name;
        }
        const bool fits = type == u"string"_s ? value.isString()
            : type == u"boolean"_s            ? value.isBool()
                                              : value.isDouble() && value.toInteger(-1) == value.toDouble();
        if (!fits)
            return u"Invalid argument: %1 must be %2"_s.arg(name, type == u"integer"_s ? u"an integer"_s : u"a "_s + type);
    }
    return std::nullopt;
}

const QHash<QString, QStringList>& toolArguments()
{
    static const QHash<QString, QStringList> spec{
        {u"list_projects"_s, {u"limit?:integer"_s}},
        {u"create_project"_s, {u"name:string"_s}},
        {u"list_project_files"_s, {u"project_id:string"_s}},
        {u"read_project_file"_s, {u"project_id:string"_s, u"path:string"_s}},
        {u"write_file"_s, {u"project_id:string"_s, u"path:string"_s, u"content:string"_s}},
        {u"deploy_project"_s, {u"project_id:string"_s}},
        {u"run_agent"_s, {u"project_id:string"_s, u"message:string"_s}},
        {u"check_vulnerabilities"_s, {u"project_id:string"_s}},
        {u"list_checkpoints"_s, {u"project_id:string"_s}},
        {u"create_checkpoint"_s, {u"project_id:string"_s, u"name:string"_s}},
        {u"restore_checkpoint"_s, {u"project_id:string"_s, u"checkpoint_id:string"_s}},
        {u"get_file_history"_s, {u"project_id:string"_s, u"path:string"_s, u"version?:integer"_s}},
        {u"list_file_comments"_s, {u"project_id:string"_s, u"include_resolved:boolean"_s, u"path?:string"_s}},
        {u"add_file_comment"_s, {u"project_id:string"_s, u"path:string"_s, u"line:integer"_s, u"body:string"_s}},
        {u"resolve_file_comment"_s, {u"project_id:string"_s, u"comment_id:string"_s, u"resolved:boolean"_s}},
        {u"search_files"_s, {u"project_id:string"_s, u"query:string"_s}},
        {u"list_env_vars"_s, {u"project_id:string"_s, u"environment:string"_s}},
        {u"set_env_var"_s, {u"project_id:string"_s, u"key:string"_s, u"value:string"_s, u"environment:string"_s,
                            u"is_secret:boolean"_s}},
        {u"delete_env_var"_s, {u"project_id:string"_s, u"key:string"_s, u"environment:string"_s}},
        {u"list_deployments"_s, {u"project_id:string"_s}},
        {u"update_project"_s, {u"project_id:string"_s, u"name?:string"_s, u"description?:string"_s,
                               u"archived?:boolean"_s}},
        {u"delete_project"_s, {u"project_id:string"_s, u"confirm_name:string"_s}},
        {u"get_credit_balance"_s, {u"days?:integer"_s}},
    };
    return spec;
}

QJsonObject projectJson(const FakeCloudModel::Project& p)
{
    QJsonObject o;
    o.insert(u"id"_s, p.id);
    o.insert(u"name"_s, p.name);
    o.insert(u"description"_s, p.description);
    o.insert(u"status"_s, p.archived ? u"archived"_s : u"active"_s);
    o.insert(u"github_repo_url"_s, p.githubRepo.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(p.githubRepo));
    o.insert(u"updated_at"_s, p.updatedAt);
    o.insert(u"shared"_s, p.shared);
    return o;
}

QMap<QString, QString> latest(const FakeCloudModel::Project& p)
{
    QMap<QString, QString> files;
    for (auto it = p.files.cbegin(); it != p.files.cend(); ++it)
        files.insert(it.key(), it.value().last());
    return files;
}

} // namespace

void FakeCloudModel::reset()
{
    projects.clear();
    calls.clear();
    creditsLeft = 120;
    m_counter = 0;

    Project demo;
    demo.id = u"p1"_s;
    demo.name = u"Demo"_s;
    demo.description = u"A small site"_s;
    demo.githubRepo = u"https://github.com/example/demo"_s;
    demo.updatedAt = stamp;
    demo.files.insert(u"index.html"_s, {u"<h1>Hi</h1>\n"_s, u"<h1>Hello</h1>\n<script src=\"app.js\"></script>\n"_s});
    demo.files.insert(u"app.js"_s, {u"console.log('hello');\n"_s});
    demo.comments.append({u"c1"_s, u"app.js"_s, u"Ada"_s, u"Log less"_s, 1, false});
    demo.comments.append({u"c2"_s, u"index.html"_s, u"Ada"_s, u"Done"_s, 2, true});
    demo.variables.insert(u"production"_s, {{u"API_URL"_s, u"https://api.example.com"_s, false},
                                            {u"API_KEY"_s, u"secret-value"_s, true}});
    demo.deployments.append({u"production"_s, u"ready"_s, stamp, u"https://p1.fake-cloud.test"_s});
    projects.append(demo);

    Project shared;
    shared.id = u"p2"_s;
    shared.name = u"Team site"_s;
    shared.updatedAt = stamp;
    shared.shared = true;
    shared.files.insert(u"README.md"_s, {u"# Team\n"_s});
    projects.append(shared);

    Project old;
    old.id = u"p3"_s;
    old.name = u"Old"_s;
    old.updatedAt = stamp;
    old.archived = true;
    projects.append(old);
}

FakeCloudModel::Project* FakeCloudModel::find(const QString& id)
{
    for (Project& p : projects) {
        if (p.id == id)
            return &p;
    }
    return nullptr;
}

QString FakeCloudModel::nextID(const QString& prefix) { return prefix + QString::number(++m_counter + 100); }

std::optional<QJsonObject> FakeCloudModel::call(const QString& tool, const QJsonObject& args)
{
    const auto spec = toolArguments().constFind(tool);
    if (spec == toolArguments().constEnd())
        return std::nullopt;
    calls.append({tool, args});
    if (const std::optional<QString> complaint = checkArguments(args, *spec))
        return failure(*complaint);

    const auto text = [&args](const QString& key) { return args.value(key).toString(); };
    if (tool == u"list_projects"_s) {
        QJsonArray list;
        for (const Project& p : projects) {
            if (list.size() < args.value(u"limit"_s).toInteger(100))
                list.append(projectJson(p));
        }
        QJsonObject s;
        s.insert(u"projects"_s, list);
        return textResult(u"%1 projects"_s.arg(list.size()), s);
    }
    if (tool == u"create_project"_s) {
        if (text(u"name"_s).trimmed().isEmpty())
            return failure(u"A project needs a name."_s);
        Project p;
        p.id = nextID(u"p"_s);
        p.name = text(u"name"_s);
        p.updatedAt = stamp;
        projects.append(p);
        QJsonObject s;
        s.insert(u"project"_s, projectJson(p));
        return textResult(u"Created project "_s + p.name, s);
    }
    if (tool == u"get_credit_balance"_s) {
        return textResult(u"**Credits:** %1 left\n\nUsed in the last %2 days: 30"_s.arg(creditsLeft).arg(
            args.value(u"days"_s).toInteger(30)));
    }

    Project* project = find(text(u"project_id"_s));
    if (!project)
        return failure(u"Project not found: "_s + text(u"project_id"_s));
    Project& p = *project;
    const QString path = text(u"path"_s);
    const QString environment = text(u"environment"_s);
    if (args.contains(u"environment"_s)
        && !QStringList{u"development"_s, u"staging"_s, u"production"_s}.contains(environment))
        return failure(u"Unknown environment: "_s + environment);

    if (tool == u"list_project_files"_s) {
        QJsonArray files;
        for (auto it = p.files.cbegin(); it != p.files.cend(); ++it) {
            QJsonObject f;
            f.insert(u"path"_s, it.key());
            f.insert(u"size"_s, it.value().last().toUtf8().size());
            files.append(f);
        }
        QJsonObject s;
        s.insert(u"files"_s, files);
        return textResult(u"%1 files"_s.arg(files.size()), s);
    }
    if (tool == u"read_project_file"_s) {
        if (!p.files.contains(path))
            return failure(u"File not found: "_s + path);
        return textResult(p.files.value(path).last());
    }
    if (tool == u"write_file"_s) {
        p.files[path].append(text(u"content"_s));
        return textResult(u"Saved "_s + path, [] {
            QJsonObject s;
            s.insert(u"success"_s, true);
            return s;
        }());
    }
    if (tool == u"deploy_project"_s) {
        const QString url = u"https://%1.fake-cloud.test"_s.arg(p.id);
        p.deployments.prepend({u"production"_s, u"ready"_s, stamp, url});
        QJsonObject s;
        s.insert(u"url"_s, url);
        return textResult(u"Deployed to "_s + url, s);
    }
    if (tool == u"run_agent"_s)
        return textResult(u"**Agent:** done with “%1”."_s.arg(text(u"message"_s)));
    if (tool == u"check_vulnerabilities"_s)
        return textResult(u"## Dependencies\n\nNo known vulnerabilities."_s);
    if (tool == u"list_checkpoints"_s) {
        QJsonArray list;
        for (const Checkpoint& c : p.checkpoints) {
            QJsonObject o;
            o.insert(u"id"_s, c.id);
            o.insert(u"name"_s, c.name);
            o.insert(u"file_count"_s, c.files.size());
            o.insert(u"created_at"_s, c.createdAt);
            list.append(o);
        }
        QJsonObject s;
        s.insert(u"checkpoints"_s, list);
        return textResult(u"%1 checkpoints"_s.arg(list.size()), s);
    }
    if (tool == u"create_checkpoint"_s) {
        p.checkpoints.prepend({nextID(u"cp"_s), text(u"name"_s), stamp, latest(p)});
        return textResult(u"Checkpoint “%1” created."_s.arg(text(u"name"_s)));
    }
    if (tool == u"restore_checkpoint"_s) {
        for (const Checkpoint& c : std::as_const(p.checkpoints)) {
            if (c.id != text(u"checkpoint_id"_s))
                continue;
            for (auto it = c.files.cbegin(); it != c.files.cend(); ++it)
                p.files[it.key()].append(it.value());
            return textResult(u"Restored “%1”."_s.arg(c.name));
        }
        return failure(u"Checkpoint not found."_s);
    }
    if (tool == u"get_file_history"_s) {
        if (!p.files.contains(path))
            return failure(u"File not found: "_s + path);
        const QStringList versions = p.files.value(path);
        if (args.contains(u"version"_s)) {
            const qint64 v = args.value(u"version"_s).toInteger();
            if (v < 1 || v > versions.size())
                return failure(u"No version %1 of %2."_s.arg(v).arg(path));
            return textResult(versions.at(v - 1));
        }
        QStringList lines;
        for (qsizetype v = versions.size(); v >= 1; --v)
            lines.append(u"- Version %1 (%2 bytes)"_s.arg(v).arg(versions.at(v - 1).toUtf8().size()));
        return textResult(lines.join(u'\n'));
    }
    if (tool == u"list_file_comments"_s) {
        QJsonArray list;
        for (const Comment& c : p.comments) {
            if ((c.resolved && !args.value(u"include_resolved"_s).toBool())
                || (args.contains(u"path"_s) && c.path != path))
                continue;
            QJsonObject o;
            o.insert(u"id"_s, c.id);
            o.insert(u"path"_s, c.path);
            o.insert(u"line"_s, c.line);
            o.insert(u"author"_s, c.author);
            o.insert(u"body"_s, c.body);
            o.insert(u"resolved"_s, c.resolved);
            list.append(o);
        }
        QJsonObject s;
        s.insert(u"comments"_s, list);
        return textResult(u"%1 comments"_s.arg(list.size()), s);
    }
    if (tool == u"add_file_comment"_s) {
        p.comments.append({nextID(u"c"_s), path, u"You"_s, text(u"body"_s),
                           static_cast<int>(args.value(u"line"_s).toInteger()), false});
        return textResult(u"Comment added."_s);
    }
    if (tool == u"resolve_file_comment"_s) {
        for (Comment& c : p.comments) {
            if (c.id == text(u"comment_id"_s)) {
                c.resolved = args.value(u"resolved"_s).toBool();
                return textResult(c.resolved ? u"Resolved."_s : u"Reopened."_s);
            }
        }
        return failure(u"Comment not found."_s);
    }
    if (tool == u"search_files"_s) {
        QJsonArray matches;
        const QString query = text(u"query"_s);
        for (auto it = p.files.cbegin(); it != p.files.cend() && !query.isEmpty(); ++it) {
            const QStringList lines = it.value().last().split(u'\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (!lines.at(i).contains(query, Qt::CaseInsensitive))
                    continue;
                QJsonObject m;
                m.insert(u"path"_s, it.key());
                m.insert(u"line"_s, i + 1);
                m.insert(u"snippet"_s, lines.at(i).trimmed());
                matches.append(m);
            }
        }
        QJsonObject s;
        s.insert(u"matches"_s, matches);
        s.insert(u"truncated"_s, false);
        return textResult(u"%1 matches"_s.arg(matches.size()), s);
    }
    if (tool == u"list_env_vars"_s) {
        QJsonArray list;
        for (const Variable& v : p.variables.value(environment)) {
            QJsonObject o;
            o.insert(u"key"_s, v.key);
            o.insert(u"value"_s, v.secret ? u"••••••"_s : v.value);
            o.insert(u"is_secret"_s, v.secret);
            list.append(o);
        }
        QJsonObject s;
        s.insert(u"variables"_s, list);
        return textResult(u"%1 variables"_s.arg(list.size()), s);
    }
    if (tool == u"set_env_var"_s) {
        QList<Variable>& list = p.variables[environment];
        list.removeIf([&](const Variable& v) { return v.key == text(u"key"_s); });
        list.append({text(u"key"_s), text(u"value"_s), args.value(u"is_secret"_s).toBool()});
        return textResult(u"Set %1 in %2."_s.arg(text(u"key"_s), environment));
    }
    if (tool == u"delete_env_var"_s) {
        if (p.variables[environment].removeIf([&](const Variable& v) { return v.key == text(u"key"_s); }) == 0)
            return failure(u"No variable %1 in %2."_s.arg(text(u"key"_s), environment));
        return textResult(u"Deleted %1 from %2."_s.arg(text(u"key"_s), environment));
    }
    if (tool == u"list_deployments"_s) {
        QJsonArray list;
        for (const Deployment& d : p.deployments) {
            QJsonObject o;
            o.insert(u"environment"_s, d.environment);
            o.insert(u"status"_s, d.status);
            o.insert(u"created_at"_s, d.createdAt);
            o.insert(u"url"_s, d.url);
            list.append(o);
        }
        QJsonObject s;
        s.insert(u"deployments"_s, list);
        return textResult(u"%1 deployments"_s.arg(list.size()), s);
    }
    if (tool == u"update_project"_s) {
        if (args.contains(u"archived"_s)) {
            p.archived = args.value(u"archived"_s).toBool();
            return textResult(p.archived ? u"Archived."_s : u"Restored."_s);
        }
        if (!args.contains(u"name"_s) || !args.contains(u"description"_s))
            return failure(u"Give name and description, or archived."_s);
        p.name = text(u"name"_s);
        p.description = text(u"description"_s);
        return textResult(u"Updated."_s);
    }
    if (tool == u"delete_project"_s) {
        if (text(u"confirm_name"_s) != p.name)
            return failure(u"The name does not match the project's name."_s);
        const QString id = p.id;
        projects.removeIf([&](const Project& each) { return each.id == id; });
        QJsonObject s;
        s.insert(u"success"_s, true);
        return textResult(u"Deleted."_s, s);
    }
    return std::nullopt;
}
