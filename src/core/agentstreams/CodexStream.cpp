#include "core/agentstreams/CodexStream.h"

#include "shared/models/JsonCoding.h"
#include "shared/models/JsonValues.h"

#include <QLocale>

#include <limits>

using namespace Qt::StringLiterals;

namespace CodexStream {
namespace {

using namespace JsonValues;

QString stringOrEmpty(const QJsonObject& object, QLatin1StringView key)
{
    return string(object, key).value_or(QString());
}

AgentEvent commandTool(const QString& id, const QJsonObject& item)
{
    const QString command = stringOrEmpty(item, "command"_L1);
    return AgentEvent::Tool{id, u"Run"_s, command, ToolPayload::Command{command}};
}

AgentEvent fileChangeTool(const QString& id, const QJsonObject& item)
{
    QStringList lines;
    QStringList paths;
    for (const QJsonObject& change : objects(item, "changes"_L1).value_or(QList<QJsonObject>())) {
        const auto path = string(change, "path"_L1);
        lines.append(string(change, "kind"_L1).value_or(u"update"_s)
                     + u' ' + path.value_or(QString()));
        if (path)
            paths.append(*path);
    }
    return AgentEvent::Tool{id, u"Edit"_s, lines.join(u'\n'),
                            ToolPayload::Files{paths}};
}

AgentEvent mcpTool(const QString& id, const QJsonObject& item)
{
    QStringList names;
    for (const char* key : {"server", "tool"}) {
        if (const auto name = string(item, QLatin1StringView(key)))
            names.append(*name);
    }
    return AgentEvent::Tool{id, u"Tool"_s, names.join(u'.'), std::nullopt};
}

AgentEvent searchTool(const QString& id, const QJsonObject& item)
{
    return AgentEvent::Tool{id, u"Search"_s, stringOrEmpty(item, "query"_L1),
                            std::nullopt};
}

QList<AgentEvent> todoTool(const QString& id, const QJsonObject& item)
{
    QList<TodoItem> todos;
    for (const QJsonObject& entry : objects(item, "items"_L1).value_or(QList<QJsonObject>())) {
        todos.append(TodoItem{stringOrEmpty(entry, "text"_L1),
                              isTrue(entry, "completed"_L1) ? u"completed"_s
                                                                         : u"pending"_s});
    }
    if (todos.isEmpty())
        return {};
    return {AgentEvent::Tool{id, u"TodoWrite"_s,
                             QString::number(todos.size()) + u" steps"_s,
                             ToolPayload::Todos{todos}}};
}

QList<AgentEvent> turnCompleted(const QJsonObject& line)
{
    const QJsonObject usage = object(line, "usage"_L1).value_or(QJsonObject());
    const qint64 input = integer(usage, "input_tokens"_L1).value_or(0);
    const qint64 output = integer(usage, "output_tokens"_L1).value_or(0);
    qint64 total = 0;
    // A sum beyond the 64-bit range is shown as the largest count rather than wrapping.
    if (__builtin_add_overflow(input, output, &total))
        total = input > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    if (total <= 0)
        return {AgentEvent::Finished{}};
    return {AgentEvent::Finished{QLocale().toString(total) + u" tokens"_s}};
}

} // namespace

QList<AgentEvent> parse(const QString& line)
{
    return parse(QByteArrayView(line.toUtf8()));
}

QList<AgentEvent> parse(QByteArrayView line)
{
    const auto json = JsonValues::parseObject(line);
    if (!json)
        return {};
    const auto type = string(*json, "type"_L1);
    if (!type)
        return {};
    if (*type == u"thread.started"_s) {
        if (const auto thread = string(*json, "thread_id"_L1))
            return {AgentEvent::Session{*thread}};
        return {};
    }
    if (*type == u"item.started"_s || *type == u"item.completed"_s) {
        if (const auto item = object(*json, "item"_L1))
            return parseItem(*item, *type == u"item.completed"_s);
        return {};
    }
    if (*type == u"turn.completed"_s)
        return turnCompleted(*json);
    if (*type == u"turn.failed"_s) {
        const auto error = object(*json, "error"_L1);
        const auto message = error ? string(*error, "message"_L1) : std::nullopt;
        return {AgentEvent::Error{readable(message.value_or(u"The turn failed"_s))},
                AgentEvent::Finished{}};
    }
    if (*type == u"error"_s) {
        return {AgentEvent::Error{readable(
            string(*json, "message"_L1).value_or(u"Codex reported an error"_s))}};
    }
    return {};
}

QList<AgentEvent> parseItem(const QJsonObject& item, bool completed)
{
    const auto type = string(item, "type"_L1);
    if (!type)
        return {};
    const auto givenId = string(item, "id"_L1);
    const QString id = givenId ? *givenId : JsonCoding::uuidText(QUuid::createUuid());

    if (*type == u"agent_message"_s) {
        const QString text = stringOrEmpty(item, "text"_L1);
        if (completed && !text.isEmpty())
            return {AgentEvent::Text{text}};
        return {};
    }
    if (*type == u"command_execution"_s) {
        QList<AgentEvent> events{commandTool(id, item)};
        if (completed) {
            const auto exitCode = integer(item, "exit_code"_L1);
            events.append(AgentEvent::ToolOutput{id, stringOrEmpty(item, "aggregated_output"_L1),
                                                 exitCode && *exitCode != 0});
        }
        return events;
    }
    if (*type == u"file_change"_s)
        return completed ? QList<AgentEvent>{fileChangeTool(id, item)} : QList<AgentEvent>{};
    if (*type == u"mcp_tool_call"_s)
        return {mcpTool(id, item)};
    // Codex announces a search with an empty query and fills it in only on completion,
    // so the completion repeats the event to update the card in place.
    if (*type == u"web_search"_s)
        return {searchTool(id, item)};
    if (*type == u"todo_list"_s)
        return todoTool(id, item);
    if (*type == u"error"_s) {
        if (completed)
            return {AgentEvent::Notice{stringOrEmpty(item, "message"_L1)}};
        return {};
    }
    return {};
}

QString readable(const QString& error)
{
    // Most errors are plain sentences: only an object can hold a message.
    if (!QStringView(error).trimmed().startsWith(u'{'))
        return error;
    const auto json = JsonValues::parseObject(error);
    if (!json)
        return error;
    if (const auto inner = object(*json, "error"_L1)) {
        if (const auto message = string(*inner, "message"_L1))
            return *message;
    }
    return string(*json, "message"_L1).value_or(error);
}

} // namespace CodexStream
