#include "core/agentstreams/CodexStream.h"

#include "shared/models/JsonCoding.h"
#include "shared/models/JsonValues.h"

#include <QLocale>

#include <limits>

namespace CodexStream {
namespace {

using namespace JsonValues;

QString stringOrEmpty(const QJsonObject& object, const QString& key)
{
    return string(object, key).value_or(QString());
}

AgentEvent commandTool(const QString& id, const QJsonObject& item)
{
    const QString command = stringOrEmpty(item, QStringLiteral("command"));
    return AgentEvent::Tool{id, QStringLiteral("Run"), command, ToolPayload::Command{command}};
}

AgentEvent fileChangeTool(const QString& id, const QJsonObject& item)
{
    QStringList lines;
    QStringList paths;
    for (const QJsonObject& change : objects(item, QStringLiteral("changes")).value_or(QList<QJsonObject>())) {
        const auto path = string(change, QStringLiteral("path"));
        lines.append(string(change, QStringLiteral("kind")).value_or(QStringLiteral("update"))
                     + QLatin1Char(' ') + path.value_or(QString()));
        if (path)
            paths.append(*path);
    }
    return AgentEvent::Tool{id, QStringLiteral("Edit"), lines.join(QLatin1Char('\n')),
                            ToolPayload::Files{paths}};
}

AgentEvent mcpTool(const QString& id, const QJsonObject& item)
{
    QStringList names;
    for (const char* key : {"server", "tool"}) {
        if (const auto name = string(item, QLatin1String(key)))
            names.append(*name);
    }
    return AgentEvent::Tool{id, QStringLiteral("Tool"), names.join(QLatin1Char('.')), std::nullopt};
}

AgentEvent searchTool(const QString& id, const QJsonObject& item)
{
    return AgentEvent::Tool{id, QStringLiteral("Search"), stringOrEmpty(item, QStringLiteral("query")),
                            std::nullopt};
}

QList<AgentEvent> todoTool(const QString& id, const QJsonObject& item)
{
    QList<TodoItem> todos;
    for (const QJsonObject& entry : objects(item, QStringLiteral("items")).value_or(QList<QJsonObject>())) {
        todos.append(TodoItem{stringOrEmpty(entry, QStringLiteral("text")),
                              isTrue(entry, QStringLiteral("completed")) ? QStringLiteral("completed")
                                                                         : QStringLiteral("pending")});
    }
    if (todos.isEmpty())
        return {};
    return {AgentEvent::Tool{id, QStringLiteral("TodoWrite"),
                             QString::number(todos.size()) + QStringLiteral(" steps"),
                             ToolPayload::Todos{todos}}};
}

QList<AgentEvent> turnCompleted(const QJsonObject& line)
{
    const QJsonObject usage = object(line, QStringLiteral("usage")).value_or(QJsonObject());
    const qint64 input = integer(usage, QStringLiteral("input_tokens")).value_or(0);
    const qint64 output = integer(usage, QStringLiteral("output_tokens")).value_or(0);
    qint64 total = 0;
    // A sum beyond the 64-bit range is shown as the largest count rather than wrapping.
    if (__builtin_add_overflow(input, output, &total))
        total = input > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    if (total <= 0)
        return {AgentEvent::Finished{}};
    return {AgentEvent::Finished{QLocale().toString(total) + QStringLiteral(" tokens")}};
}

} // namespace

QList<AgentEvent> parse(const QString& line)
{
    const auto json = JsonValues::parseObject(line);
    if (!json)
        return {};
    const auto type = string(*json, QStringLiteral("type"));
    if (!type)
        return {};
    if (*type == QLatin1String("thread.started")) {
        if (const auto thread = string(*json, QStringLiteral("thread_id")))
            return {AgentEvent::Session{*thread}};
        return {};
    }
    if (*type == QLatin1String("item.started") || *type == QLatin1String("item.completed")) {
        if (const auto item = object(*json, QStringLiteral("item")))
            return parseItem(*item, *type == QLatin1String("item.completed"));
        return {};
    }
    if (*type == QLatin1String("turn.completed"))
        return turnCompleted(*json);
    if (*type == QLatin1String("turn.failed")) {
        const auto error = object(*json, QStringLiteral("error"));
        const auto message = error ? string(*error, QStringLiteral("message")) : std::nullopt;
        return {AgentEvent::Error{readable(message.value_or(QStringLiteral("The turn failed")))},
                AgentEvent::Finished{}};
    }
    if (*type == QLatin1String("error")) {
        return {AgentEvent::Error{readable(
            string(*json, QStringLiteral("message")).value_or(QStringLiteral("Codex reported an error")))}};
    }
    return {};
}

QList<AgentEvent> parseItem(const QJsonObject& item, bool completed)
{
    const auto type = string(item, QStringLiteral("type"));
    if (!type)
        return {};
    const auto givenId = string(item, QStringLiteral("id"));
    const QString id = givenId ? *givenId : JsonCoding::uuidText(QUuid::createUuid());

    if (*type == QLatin1String("agent_message")) {
        const QString text = stringOrEmpty(item, QStringLiteral("text"));
        if (completed && !text.isEmpty())
            return {AgentEvent::Text{text}};
        return {};
    }
    if (*type == QLatin1String("command_execution")) {
        QList<AgentEvent> events{commandTool(id, item)};
        if (completed) {
            const auto exitCode = integer(item, QStringLiteral("exit_code"));
            events.append(AgentEvent::ToolOutput{id, stringOrEmpty(item, QStringLiteral("aggregated_output")),
                                                 exitCode && *exitCode != 0});
        }
        return events;
    }
    if (*type == QLatin1String("file_change"))
        return completed ? QList<AgentEvent>{fileChangeTool(id, item)} : QList<AgentEvent>{};
    if (*type == QLatin1String("mcp_tool_call"))
        return {mcpTool(id, item)};
    // Codex announces a search with an empty query and fills it in only on completion,
    // so the completion repeats the event to update the card in place.
    if (*type == QLatin1String("web_search"))
        return {searchTool(id, item)};
    if (*type == QLatin1String("todo_list"))
        return todoTool(id, item);
    if (*type == QLatin1String("error")) {
        if (completed)
            return {AgentEvent::Notice{stringOrEmpty(item, QStringLiteral("message"))}};
        return {};
    }
    return {};
}

QString readable(const QString& error)
{
    const auto json = JsonValues::parseObject(error);
    if (!json)
        return error;
    if (const auto inner = object(*json, QStringLiteral("error"))) {
        if (const auto message = string(*inner, QStringLiteral("message")))
            return *message;
    }
    return string(*json, QStringLiteral("message")).value_or(error);
}

} // namespace CodexStream
