/*
 * Keeps projects in memory and runs named tools on them, each answering with a result object of
 * text and, for some, structured data. call() looks the tool up in the table from tools(), records
 * the call, checks the arguments against the tool's spec, finds the project it names and runs the
 * tool's function with a Call that carries all three. The tools read and change the same
 * `projects` list, so one call sees what earlier ones did. A known tool reports a refusal as a
 * result marked isError, while an unknown name gives none. reset() fills in the seed projects the
 * tools start from.
 */
#include "FakeCloudModel.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

// Used for the seeds and for what the tools create, so results do not depend on the clock and can
// be compared word for word.
const QString stamp = u"2026-01-02T03:04:05Z"_s;

// Members that would say nothing are left out: no structuredContent when it is empty and no
// isError on success, so a reader has to take a missing isError as false.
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

// A list tool's answer: "<count> <key>", with the list under `key`.
QJsonObject listed(const QString& key, const QJsonArray& list)
{
    // The key is inserted even for an empty list, so `s` is not empty and textResult() keeps it:
    // no files gives "0 files" along with an empty "files" array.
    QJsonObject s;
    s.insert(key, list);
    return textResult(QString::number(list.size()) + u' ' + key, s);
}

// The arguments' JSON types, as "name:type" with a "?" for optional members; the types
// are string, integer and boolean. Answers the first complaint, or none.
std::optional<QString> checkArguments(const QJsonObject& arguments, const QStringList& spec)
{
    // The spec's order decides which complaint comes first. Arguments the spec does not name are
    // let through without one.
    for (const QString& entry : spec) {
        // For "limit?:integer" the name is "limit?" and the type "integer"; the question mark is
        // then cut off, leaving "limit" to look up.
        QString name = entry.section(u':', 0, 0);
        const QString type = entry.section(u':', 1);
        const bool optional = name.endsWith(u'?');
        if (optional)
            name.chop(1);
        const QJsonValue value = arguments.value(name);
        // Undefined means absent. An explicit null is present, so it goes on to the type check and
        // is refused even for an optional argument.
        if (value.isUndefined()) {
            if (optional)
                continue;
            return u"Missing argument: "_s + name;
        }
        // A type other than string or boolean is checked as an integer, so a new type needs a
        // branch here. JSON has only numbers: toInteger(-1) gives -1 for a fraction, so 2.5 fails
        // as -1 is not 2.5, while 3.0 fits and so does -1 itself.
        const bool fits = type == u"string"_s ? value.isString()
            : type == u"boolean"_s            ? value.isBool()
                                              : value.isDouble() && value.toInteger(-1) == value.toDouble();
        if (!fits)
            return u"Invalid argument: %1 must be %2"_s.arg(name, type == u"integer"_s ? u"an integer"_s : u"a "_s + type);
    }
    return std::nullopt;
}

QJsonObject projectJson(const FakeCloudModel::Project& p)
{
    QJsonObject o;
    o.insert(u"id"_s, p.id);
    o.insert(u"name"_s, p.name);
    o.insert(u"description"_s, p.description);
    o.insert(u"status"_s, p.archived ? u"archived"_s : u"active"_s);
    // A project without a repository has null here rather than an empty string. Both sides are
    // wrapped as QJsonValue because the conditional needs a single type.
    o.insert(u"github_repo_url"_s, p.githubRepo.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(p.githubRepo));
    o.insert(u"updated_at"_s, p.updatedAt);
    o.insert(u"shared"_s, p.shared);
    return o;
}

// Takes the newest version of each file. last() needs a list with something in it, so a path must
// not be stored without a version; the tools keep to this by appending in the same step that
// creates the entry.
QMap<QString, QString> latest(const FakeCloudModel::Project& p)
{
    QMap<QString, QString> files;
    for (auto it = p.files.cbegin(); it != p.files.cend(); ++it)
        files.insert(it.key(), it.value().last());
    return files;
}

} // namespace

// One call of a tool: its arguments, and the project it names (none for the tools that
// name no project).
struct FakeCloudModel::Call {
    // The references and the pointer are good for the length of one call() and must not be kept.
    // `project` points into model.projects, so a tool that adds or removes projects must not use
    // it afterwards.
    FakeCloudModel& model;
    const QJsonObject& args;
    Project* project;

    // A missing argument also reads as an empty string, so a tool has to ask args.contains() where
    // leaving an optional argument out differs from sending it empty.
    QString text(const QString& key) const { return args.value(key).toString(); }
};

// A tool: its arguments' JSON types (see checkArguments) and what it does.
struct FakeCloudModel::Tool {
    QStringList arguments;
    // A plain function pointer takes only lambdas without captures, so whatever a tool works on
    // has to reach it through the Call.
    QJsonObject (*run)(const Call&);
};

// Seeds one project with something for most tools to find, one that is shared and one that is
// archived.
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
    // Versions are listed oldest first, so "Hello" is the current content and "Hi" is version 1.
    demo.files.insert(u"index.html"_s, {u"<h1>Hi</h1>\n"_s, u"<h1>Hello</h1>\n<script src=\"app.js\"></script>\n"_s});
    demo.files.insert(u"app.js"_s, {u"console.log('hello');\n"_s});
    // One open and one resolved comment, so that include_resolved makes a difference.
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

// The pointer leads into `projects` itself, so changes through it last, but adding or removing a
// project can make it invalid. It is null for an unknown id.
FakeCloudModel::Project* FakeCloudModel::find(const QString& id)
{
    for (Project& p : projects) {
        if (p.id == id)
            return &p;
    }
    return nullptr;
}

// Counting from 101 keeps new ids clear of the seeded p1 to p3, c1 and c2. The counter is shared
// by projects, checkpoints and comments: a project and then a checkpoint after a reset are p101
// and cp102.
QString FakeCloudModel::nextID(const QString& prefix) { return prefix + QString::number(++m_counter + 100); }

std::optional<QJsonObject> FakeCloudModel::call(const QString& tool, const QJsonObject& args)
{
    const auto found = tools().constFind(tool);
    // An unknown tool is not recorded in `calls`.
    if (found == tools().constEnd())
        return std::nullopt;
    // Recorded before the checks, so `calls` also holds the calls that are then refused for their
    // arguments or project.
    calls.append({tool, args});
    if (const std::optional<QString> complaint = checkArguments(args, found->arguments))
        return failure(*complaint);
    Call call{*this, args, nullptr};
    // Looks for this exact entry. A tool that uses c.project must list it in just this form; with
    // "project_id?:string" the pointer would stay null.
    if (found->arguments.contains(u"project_id:string"_s)) {
        call.project = find(call.text(u"project_id"_s));
        if (!call.project)
            return failure(u"Project not found: "_s + call.text(u"project_id"_s));
        const QString environment = call.text(u"environment"_s);
        // Tested here once for the tools that take an environment, which can then use it as a key
        // without checking. It goes by the arguments sent, not by the spec, so an unknown
        // environment is refused even for a tool that does not ask for one.
        if (args.contains(u"environment"_s)
            && !QStringList{u"development"_s, u"staging"_s, u"production"_s}.contains(environment))
            return failure(u"Unknown environment: "_s + environment);
    }
    return found->run(call);
}

// The table is built on the first call and shared by all models. call() relies on getting the same
// table each time, as it compares an iterator from one call with the end from another.
const QHash<QString, FakeCloudModel::Tool>& FakeCloudModel::tools()
{
    static const QHash<QString, Tool> table{
        {u"list_projects"_s, {{u"limit?:integer"_s}, [](const Call& c) {
             QJsonArray list;
             for (const Project& p : std::as_const(c.model.projects)) {
                 // Without a limit up to 100 projects are listed; a limit of 0 or less gives an
                 // empty list. Shared and archived projects are included.
                 if (list.size() < c.args.value(u"limit"_s).toInteger(100))
                     list.append(projectJson(p));
             }
             return listed(u"projects"_s, list);
         }}},
        {u"create_project"_s, {{u"name:string"_s}, [](const Call& c) {
             // Trimming serves the test alone: a name of blanks is refused, but " Shop " is stored
             // with its spaces.
             if (c.text(u"name"_s).trimmed().isEmpty())
                 return failure(u"A project needs a name."_s);
             Project p;
             p.id = c.model.nextID(u"p"_s);
             p.name = c.text(u"name"_s);
             p.updatedAt = stamp;
             c.model.projects.append(p);
             QJsonObject s;
             s.insert(u"project"_s, projectJson(p));
             return textResult(u"Created project "_s + p.name, s);
         }}},
        {u"get_credit_balance"_s, {{u"days?:integer"_s}, [](const Call& c) {
             // Only the credits left and the number of days vary; the amount used is fixed text
             // whatever the days.
             return textResult(u"**Credits:** %1 left\n\nUsed in the last %2 days: 30"_s.arg(c.model.creditsLeft).arg(
                 c.args.value(u"days"_s).toInteger(30)));
         }}},
        {u"list_project_files"_s, {{u"project_id:string"_s}, [](const Call& c) {
             QJsonArray files;
             // The size is that of the newest version in UTF-8 bytes, not characters, so "é"
             // counts as 2.
             for (auto it = c.project->files.cbegin(); it != c.project->files.cend(); ++it)
                 files.append(QJsonObject{{u"path"_s, it.key()}, {u"size"_s, it.value().last().toUtf8().size()}});
             return listed(u"files"_s, files);
         }}},
        {u"read_project_file"_s, {{u"project_id:string"_s, u"path:string"_s}, [](const Call& c) {
             const QString path = c.text(u"path"_s);
             if (!c.project->files.contains(path))
                 return failure(u"File not found: "_s + path);
             return textResult(c.project->files.value(path).last());
         }}},
        {u"write_file"_s, {{u"project_id:string"_s, u"path:string"_s, u"content:string"_s}, [](const Call& c) {
             const QString path = c.text(u"path"_s);
             // The [] operator creates an empty entry for a new path, so this one line both
             // creates files and adds versions. Earlier versions stay for get_file_history.
             c.project->files[path].append(c.text(u"content"_s));
             QJsonObject s;
             s.insert(u"success"_s, true);
             return textResult(u"Saved "_s + path, s);
         }}},
        {u"deploy_project"_s, {{u"project_id:string"_s}, [](const Call& c) {
             const QString url = u"https://%1.fake-cloud.test"_s.arg(c.project->id);
             // Put first, so list_deployments shows the newest on top. The address comes from the
             // project's id alone and stays the same from one deployment to the next.
             c.project->deployments.prepend({u"production"_s, u"ready"_s, stamp, url});
             QJsonObject s;
             s.insert(u"url"_s, url);
             return textResult(u"Deployed to "_s + url, s);
         }}},
        {u"run_agent"_s, {{u"project_id:string"_s, u"message:string"_s}, [](const Call& c) {
             // Only echoes the message; the project's files are not touched.
             return textResult(u"**Agent:** done with “%1”."_s.arg(c.text(u"message"_s)));
         }}},
        {u"check_vulnerabilities"_s, {{u"project_id:string"_s}, [](const Call&) {
             return textResult(u"## Dependencies\n\nNo known vulnerabilities."_s);
         }}},
        {u"list_checkpoints"_s, {{u"project_id:string"_s}, [](const Call& c) {
             QJsonArray list;
             for (const Checkpoint& cp : std::as_const(c.project->checkpoints)) {
                 list.append(QJsonObject{{u"id"_s, cp.id}, {u"name"_s, cp.name}, {u"file_count"_s, cp.files.size()},
                                         {u"created_at"_s, cp.createdAt}});
             }
             return listed(u"checkpoints"_s, list);
         }}},
        {u"create_checkpoint"_s, {{u"project_id:string"_s, u"name:string"_s}, [](const Call& c) {
             // The checkpoint holds a copy of each file's newest content, not its history, so
             // later writes do not change it.
             c.project->checkpoints.prepend({c.model.nextID(u"cp"_s), c.text(u"name"_s), stamp, latest(*c.project)});
             return textResult(u"Checkpoint “%1” created."_s.arg(c.text(u"name"_s)));
         }}},
        {u"restore_checkpoint"_s, {{u"project_id:string"_s, u"checkpoint_id:string"_s}, [](const Call& c) {
             for (const Checkpoint& cp : std::as_const(c.project->checkpoints)) {
                 if (cp.id != c.text(u"checkpoint_id"_s))
                     continue;
                 // Restoring adds the saved content as a further version instead of dropping newer
                 // ones. If index.html had 2 versions at the checkpoint and was then written once,
                 // it ends with 4, the last equal to version 2. Files created since the checkpoint
                 // stay, because only saved paths are visited.
                 for (auto it = cp.files.cbegin(); it != cp.files.cend(); ++it)
                     c.project->files[it.key()].append(it.value());
                 return textResult(u"Restored “%1”."_s.arg(cp.name));
             }
             return failure(u"Checkpoint not found."_s);
         }}},
        {u"get_file_history"_s, {{u"project_id:string"_s, u"path:string"_s, u"version?:integer"_s}, [](const Call& c) {
             const QString path = c.text(u"path"_s);
             if (!c.project->files.contains(path))
                 return failure(u"File not found: "_s + path);
             const QStringList versions = c.project->files.value(path);
             // Leaving the version out asks for the list of versions, giving it asks for that
             // version's content.
             if (c.args.contains(u"version"_s)) {
                 const qint64 v = c.args.value(u"version"_s).toInteger();
                 // Versions count from 1 and the list from 0. With two versions 1 and 2 are
                 // accepted, 0 and 3 refused, which keeps at(v - 1) within the list.
                 if (v < 1 || v > versions.size())
                     return failure(u"No version %1 of %2."_s.arg(v).arg(path));
                 return textResult(versions.at(v - 1));
             }
             QStringList lines;
             // Counts down so that the newest comes first; for the seeded index.html the last line
             // is "- Version 1 (12 bytes)".
             for (qsizetype v = versions.size(); v >= 1; --v)
                 lines.append(u"- Version %1 (%2 bytes)"_s.arg(v).arg(versions.at(v - 1).toUtf8().size()));
             return textResult(lines.join(u'\n'));
         }}},
        {u"list_file_comments"_s,
         {{u"project_id:string"_s, u"include_resolved:boolean"_s, u"path?:string"_s}, [](const Call& c) {
              QJsonArray list;
              for (const Comment& comment : std::as_const(c.project->comments)) {
                  // A comment has to pass both filters. For the seeded demo project with
                  // include_resolved false and no path, only c1 is left.
                  if ((comment.resolved && !c.args.value(u"include_resolved"_s).toBool())
                      || (c.args.contains(u"path"_s) && comment.path != c.text(u"path"_s)))
                      continue;
                  list.append(QJsonObject{{u"id"_s, comment.id}, {u"path"_s, comment.path}, {u"line"_s, comment.line},
                                          {u"author"_s, comment.author}, {u"body"_s, comment.body},
                                          {u"resolved"_s, comment.resolved}});
              }
              return listed(u"comments"_s, list);
          }}},
        {u"add_file_comment"_s,
         {{u"project_id:string"_s, u"path:string"_s, u"line:integer"_s, u"body:string"_s}, [](const Call& c) {
              // New comments start unresolved and go to the end. The reply does not give the new
              // id; list_file_comments does.
              c.project->comments.append({c.model.nextID(u"c"_s), c.text(u"path"_s), u"You"_s, c.text(u"body"_s),
                                          static_cast<int>(c.args.value(u"line"_s).toInteger()), false});
              return textResult(u"Comment added."_s);
          }}},
        {u"resolve_file_comment"_s,
         {{u"project_id:string"_s, u"comment_id:string"_s, u"resolved:boolean"_s}, [](const Call& c) {
              // Iterates by reference, since the flag is changed in the stored comment. Setting
              // the state it already has succeeds as well.
              for (Comment& comment : c.project->comments) {
                  if (comment.id == c.text(u"comment_id"_s)) {
                      comment.resolved = c.args.value(u"resolved"_s).toBool();
                      return textResult(comment.resolved ? u"Resolved."_s : u"Reopened."_s);
                  }
              }
              return failure(u"Comment not found."_s);
          }}},
        {u"search_files"_s, {{u"project_id:string"_s, u"query:string"_s}, [](const Call& c) {
             QJsonArray matches;
             const QString query = c.text(u"query"_s);
             // An empty query ends the loop at once. Without that test it would match every line,
             // as each string contains the empty one.
             for (auto it = c.project->files.cbegin(); it != c.project->files.cend() && !query.isEmpty(); ++it) {
                 const QStringList lines = it.value().last().split(u'\n');
                 for (qsizetype i = 0; i < lines.size(); ++i) {
                     if (!lines.at(i).contains(query, Qt::CaseInsensitive))
                         continue;
                     matches.append(
                         QJsonObject{{u"path"_s, it.key()}, {u"line"_s, i + 1}, {u"snippet"_s, lines.at(i).trimmed()}});
                 }
             }
             QJsonObject s;
             s.insert(u"matches"_s, matches);
             s.insert(u"truncated"_s, false);
             return textResult(u"%1 matches"_s.arg(matches.size()), s);
         }}},
        {u"list_env_vars"_s, {{u"project_id:string"_s, u"environment:string"_s}, [](const Call& c) {
             QJsonArray list;
             // value() gives an empty list for an environment without variables and, unlike [],
             // adds no entry for it.
             for (const Variable& v : c.project->variables.value(c.text(u"environment"_s))) {
                 // The mask has the same length for every secret, so it does not tell how long the
                 // value is; is_secret tells a mask from a real value.
                 list.append(QJsonObject{
                     {u"key"_s, v.key}, {u"value"_s, v.secret ? u"••••••"_s : v.value}, {u"is_secret"_s, v.secret}});
             }
             return listed(u"variables"_s, list);
         }}},
        {u"set_env_var"_s,
         {{u"project_id:string"_s, u"key:string"_s, u"value:string"_s, u"environment:string"_s, u"is_secret:boolean"_s},
          [](const Call& c) {
              const QString environment = c.text(u"environment"_s);
              QList<Variable>& list = c.project->variables[environment];
              // Removing before appending keeps a key unique within its environment and replaces
              // the secret flag along with the value. The variable moves to the end: setting the
              // seeded API_URL again puts it after API_KEY.
              list.removeIf([&](const Variable& v) { return v.key == c.text(u"key"_s); });
              list.append({c.text(u"key"_s), c.text(u"value"_s), c.args.value(u"is_secret"_s).toBool()});
              return textResult(u"Set %1 in %2."_s.arg(c.text(u"key"_s), environment));
          }}},
        {u"delete_env_var"_s, {{u"project_id:string"_s, u"key:string"_s, u"environment:string"_s}, [](const Call& c) {
             const QString environment = c.text(u"environment"_s);
             // removeIf() returns how many it removed, so 0 means there was no such key in this
             // environment.
             if (c.project->variables[environment].removeIf([&](const Variable& v) { return v.key == c.text(u"key"_s); })
                 == 0)
                 return failure(u"No variable %1 in %2."_s.arg(c.text(u"key"_s), environment));
             return textResult(u"Deleted %1 from %2."_s.arg(c.text(u"key"_s), environment));
         }}},
        {u"list_deployments"_s, {{u"project_id:string"_s}, [](const Call& c) {
             QJsonArray list;
             for (const Deployment& d : std::as_const(c.project->deployments)) {
                 list.append(QJsonObject{{u"environment"_s, d.environment}, {u"status"_s, d.status},
                                         {u"created_at"_s, d.createdAt}, {u"url"_s, d.url}});
             }
             return listed(u"deployments"_s, list);
         }}},
        {u"update_project"_s,
         {{u"project_id:string"_s, u"name?:string"_s, u"description?:string"_s, u"archived?:boolean"_s},
          [](const Call& c) {
              Project& p = *c.project;
              // `archived` wins: when it is given, a name or description sent along is ignored.
              if (c.args.contains(u"archived"_s)) {
                  p.archived = c.args.value(u"archived"_s).toBool();
                  return textResult(p.archived ? u"Archived."_s : u"Restored."_s);
              }
              // Both are optional in the spec because `archived` can stand alone, so the rule that
              // they come together has to be checked here.
              if (!c.args.contains(u"name"_s) || !c.args.contains(u"description"_s))
                  return failure(u"Give name and description, or archived."_s);
              p.name = c.text(u"name"_s);
              p.description = c.text(u"description"_s);
              return textResult(u"Updated."_s);
          }}},
        {u"delete_project"_s, {{u"project_id:string"_s, u"confirm_name:string"_s}, [](const Call& c) {
             // Compared exactly, case and spaces included, before anything is removed.
             if (c.text(u"confirm_name"_s) != c.project->name)
                 return failure(u"The name does not match the project's name."_s);
             // A copy, because c.project points into the list that removeIf() rearranges. Reading
             // the id through the pointer could give another project's id midway, and the pointer
             // must not be used after the removal.
             const QString id = c.project->id;
             c.model.projects.removeIf([&](const Project& each) { return each.id == id; });
             QJsonObject s;
             s.insert(u"success"_s, true);
             return textResult(u"Deleted."_s, s);
         }}},
    };
    return table;
}
