#include "core/agentstreams/CodexStream.h"

#include "shared/models/JsonCoding.h"
#include "shared/models/JsonValues.h"

#include <QLocale>

#include <limits>

using namespace Qt::StringLiterals;

namespace CodexStream {
namespace {

using namespace JsonValues;

QString stringOrEmpty(const QJsonObject& object, const QString& key)
{
    return string(object, key).value_or(QString());
}

AgentEvent commandTool(const QString& id, const QJsonObject& item)
{
    const QString command = stringOrEmpty(item, u"command"_s);
    return AgentEvent::Tool{id, u"Run"_s, command, ToolPayload::Command{command}};
}

AgentEvent fileChangeTool(const QString& id, const QJsonObject& item)
{
    QStringList lines;
    QStringList paths;
    for (const QJsonObject& change : objects(item, u"changes"_s).value_or(QList<QJsonObject>())) {
        const auto path = string(change, u"path"_s);
        lines.append(string(change, u"kind"_s).value_or(u"update"_s)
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
    return AgentEvent::Tool{id, u"Search"_s, stringOrEmpty(item, u"query"_s),
                            std::nullopt};
}

QList<AgentEvent> todoTool(const QString& id, const QJsonObject& item)
{
    QList<TodoItem> todos;
    for (const QJsonObject& entry : objects(item, u"items"_s).value_or(QList<QJsonObject>())) {
        todos.append(TodoItem{stringOrEmpty(entry, u"text"_s),
                              isTrue(entry, u"completed"_s) ? u"completed"_s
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
    const QJsonObject usage = object(line, u"usage"_s).value_or(QJsonObject());
    const qint64 input = integer(usage, u"input_tokens"_s).value_or(0);
    const qint64 output = integer(usage, u"output_tokens"_s).value_or(0);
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
    const auto type = string(*json, u"type"_s);
    if (!type)
        return {};
    if (*type == u"thread.started"_s) {
        if (const auto thread = string(*json, u"thread_id"_s))
            return {AgentEvent::Session{*thread}};
        return {};
    }
    if (*type == u"item.started"_s || *type == u"item.completed"_s) {
        if (const auto item = object(*json, u"item"_s))
            return parseItem(*item, *type == u"item.completed"_s);
        return {};
    }
    if (*type == u"turn.completed"_s)
        return turnCompleted(*json);
    if (*type == u"turn.failed"_s) {
        const auto error = object(*json, u"error"_s);
        const auto message = error ? string(*error, u"message"_s) : std::nullopt;
        return {AgentEvent::Error{readable(message.value_or(u"The turn failed"_s))},
                AgentEvent::Finished{}};
    }
    if (*type == u"error"_s) {
        return {AgentEvent::Error{readable(
            string(*json, u"message"_s).value_or(u"Codex reported an error"_s))}};
    }
    return {};
}

QList<AgentEvent> parseItem(const QJsonObject& item, bool completed)
{
    const auto type = string(item, u"type"_s);
    if (!type)
        return {};
    const auto givenId = string(item, u"id"_s);
    const QString id = givenId ? *givenId : JsonCoding::uuidText(QUuid::createUuid());

    if (*type == u"agent_message"_s) {
        const QString text = stringOrEmpty(item, u"text"_s);
        if (completed && !text.isEmpty())
            return {AgentEvent::Text{text}};
        return {};
    }
    if (*type == u"command_execution"_s) {
        QList<AgentEvent> events{commandTool(id, item)};
        if (completed) {
            const auto exitCode = integer(item, u"exit_code"_s);
            events.append(AgentEvent::ToolOutput{id, stringOrEmpty(item, u"aggregated_output"_s),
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
            return {AgentEvent::Notice{stringOrEmpty(item, u"message"_s)}};
        return {};
    }
    return {};
}

QString readable(const QString& error)
{
    const auto json = JsonValues::parseObject(error);
    if (!json)
        return error;
    if (const auto inner = object(*json, u"error"_s)) {
        if (const auto message = string(*inner, u"message"_s))
            return *message;
    }
    return string(*json, u"message"_s).value_or(error);
}

} // namespace CodexStream
