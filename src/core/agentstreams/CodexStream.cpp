/*
 * Each line is parsed on its own: its top-level type picks a branch, and item lines go on to
 * parseItem, which picks again by the item's own type. Looking up an absent or mistyped member
 * gives a missing value rather than a failure, so the builders chain lookups and fall back to
 * defaults. The Value handles point into a JsonLine local to parse, so text is copied into
 * QStrings before the events are returned. Turn and stream errors also pass through readable, as
 * their message may itself be JSON.
 */
#include "core/agentstreams/CodexStream.h"

#include "core/agentstreams/JsonLine.h"
#include "shared/models/JsonCoding.h"
#include "shared/models/JsonValues.h"

#include <QLocale>

#include <limits>

using namespace Qt::StringLiterals;

namespace CodexStream {
namespace {

using Value = JsonLine::Value;

// Items that carry no id still need one to tie their start to their end; it is made only
// for the items that show one.
QString itemId(Value item)
{
    if (auto id = item["id"_L1].string())
        return *std::move(id);
    // Each call makes a different UUID, so code that builds two events for one item must call this
    // once and share the result, as the command branch of parseItem does.
    return JsonCoding::uuidText(QUuid::createUuid());
}

AgentEvent commandTool(const QString& id, Value item)
{
    const QString command = item["command"_L1].stringOr();
    return AgentEvent::Tool{id, u"Run"_s, command, ToolPayload::Command{command}};
}

AgentEvent fileChangeTool(const QString& id, Value item)
{
    QStringList lines;
    QStringList paths;
    // One element that is not an object drops the whole list, and the event then has empty text
    // and no paths.
    if (const Value changes = item["changes"_L1]; changes.isArrayOfObjects()) {
        for (const Value change : changes) {
            const auto path = change["path"_L1].string();
            // A change without a path still gets its line of text but adds nothing to paths, so
            // the two lists can differ in length.
            lines.append(change["kind"_L1].stringOr(u"update"_s) + u' ' + path.value_or(QString()));
            if (path)
                paths.append(*path);
        }
    }
    return AgentEvent::Tool{id, u"Edit"_s, lines.join(u'\n'), ToolPayload::Files{paths}};
}

AgentEvent mcpTool(const QString& id, Value item)
{
    QStringList names;
    // Server "fs" and tool "read" give "fs.read"; when one is absent the other stands alone
    // without a dot.
    for (const char* key : {"server", "tool"}) {
        if (const auto name = item[QLatin1StringView(key)].string())
            names.append(*name);
    }
    return AgentEvent::Tool{id, u"Tool"_s, names.join(u'.'), std::nullopt};
}

AgentEvent searchTool(const QString& id, Value item)
{
    return AgentEvent::Tool{id, u"Search"_s, item["query"_L1].stringOr(), std::nullopt};
}

QList<AgentEvent> todoTool(Value item)
{
    QList<TodoItem> todos;
    if (const Value entries = item["items"_L1]; entries.isArrayOfObjects()) {
        for (const Value entry : entries) {
            todos.append(TodoItem{entry["text"_L1].stringOr(),
                                  entry["completed"_L1].isTrue() ? u"completed"_s : u"pending"_s});
        }
    }
    // An empty or malformed list makes no event at all, so no card with "0 steps" appears.
    if (todos.isEmpty())
        return {};
    return {AgentEvent::Tool{itemId(item), u"TodoWrite"_s, QString::number(todos.size()) + u" steps"_s,
                             ToolPayload::Todos{todos}}};
}

QList<AgentEvent> turnCompleted(Value line)
{
    const Value usage = line["usage"_L1];
    const qint64 input = usage["input_tokens"_L1].integer().value_or(0);
    const qint64 output = usage["output_tokens"_L1].integer().value_or(0);
    qint64 total = 0;
    // A sum beyond the 64-bit range is shown as the largest count rather than wrapping.
    if (__builtin_add_overflow(input, output, &total))
        total = input > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    // Absent or non-integer counts were read as 0, so a line without usage still ends the turn,
    // just without a token text.
    if (total <= 0)
        return {AgentEvent::Finished{}};
    return {AgentEvent::Finished{QLocale().toString(total) + u" tokens"_s}};
}

// The events of one item, started or completed.
QList<AgentEvent> parseItem(Value item, bool completed)
{
    const Value type = item["type"_L1];
    if (!type.isString())
        return {};
    if (type.is("agent_message"_L1)) {
        // Only the completion yields text, so a message that is both announced and completed
        // appears once.
        if (!completed)
            return {};
        QString text = item["text"_L1].stringOr();
        if (text.isEmpty())
            return {};
        return {AgentEvent::Text{std::move(text)}};
    }
    if (type.is("command_execution"_L1)) {
        const QString id = itemId(item);
        QList<AgentEvent> events;
        events.reserve(completed ? 2 : 1);
        events.append(commandTool(id, item));
        if (completed) {
            // Only a whole number other than 0 marks the output as failed; an absent or null exit
            // code does not.
            const auto exitCode = item["exit_code"_L1].integer();
            events.append(AgentEvent::ToolOutput{id, item["aggregated_output"_L1].stringOr(),
                                                 exitCode && *exitCode != 0});
        }
        return events;
    }
    if (type.is("file_change"_L1))
        return completed ? QList<AgentEvent>{fileChangeTool(itemId(item), item)} : QList<AgentEvent>{};
    if (type.is("mcp_tool_call"_L1))
        return {mcpTool(itemId(item), item)};
    // Codex announces a search with an empty query and fills it in only on completion,
    // so the completion repeats the event to update the card in place.
    if (type.is("web_search"_L1))
        return {searchTool(itemId(item), item)};
    if (type.is("todo_list"_L1))
        return todoTool(item);
    if (type.is("error"_L1)) {
        if (completed)
            return {AgentEvent::Notice{item["message"_L1].stringOr()}};
        return {};
    }
    return {};
}

} // namespace

QList<AgentEvent> parse(const QString& line)
{
    // The temporary byte array lives until the call returns, which is long enough because the
    // events own their strings.
    return parse(QByteArrayView(line.toUtf8()));
}

QList<AgentEvent> parse(QByteArrayView line)
{
    JsonLine json;
    if (!json.read(line))
        return {};
    const Value root = json.root();
    const Value type = root["type"_L1];
    if (!type.isString())
        return {};
    if (type.is("thread.started"_L1)) {
        if (auto thread = root["thread_id"_L1].string())
            return {AgentEvent::Session{*std::move(thread)}};
        return {};
    }
    const bool completed = type.is("item.completed"_L1);
    if (completed || type.is("item.started"_L1)) {
        if (const Value item = root["item"_L1]; item.isObject())
            return parseItem(item, completed);
        return {};
    }
    if (type.is("turn.completed"_L1))
        return turnCompleted(root);
    if (type.is("turn.failed"_L1)) {
        // If "error" is absent or no object, the second lookup is missing too and the default text
        // is used. Finished follows the Error so that a failed turn also ends; a top-level "error"
        // line reports without ending it.
        const auto message = root["error"_L1]["message"_L1].string();
        return {AgentEvent::Error{readable(message.value_or(u"The turn failed"_s))}, AgentEvent::Finished{}};
    }
    if (type.is("error"_L1))
        return {AgentEvent::Error{readable(root["message"_L1].stringOr(u"Codex reported an error"_s))}};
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
    // The nested message wins over a top-level one, and the original text is returned when neither
    // is found.
    if (const auto inner = JsonValues::object(*json, "error"_L1)) {
        if (const auto message = JsonValues::string(*inner, "message"_L1))
            return *message;
    }
    return JsonValues::string(*json, "message"_L1).value_or(error);
}

} // namespace CodexStream
