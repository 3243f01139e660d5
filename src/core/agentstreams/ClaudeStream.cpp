#include "core/agentstreams/ClaudeStream.h"

#include "shared/models/JsonCoding.h"
#include "shared/models/JsonValues.h"
#include "shared/text/Text.h"

#include <QJsonDocument>

#include <cstdio>

namespace ClaudeStream {
namespace {

using namespace JsonValues;

QString stringOrEmpty(const QJsonObject& object, const QString& key)
{
    return string(object, key).value_or(QString());
}

// "message" → "content" as a list of blocks, when both have the expected shape.
std::optional<QList<QJsonObject>> contentBlocks(const QJsonObject& line)
{
    const auto message = object(line, QStringLiteral("message"));
    if (!message)
        return std::nullopt;
    return objects(*message, QStringLiteral("content"));
}

QList<AgentEvent> assistantEvents(const QJsonObject& line, const QString& cwd)
{
    QList<AgentEvent> events;
    const auto blocks = contentBlocks(line);
    if (!blocks)
        return events;
    for (const QJsonObject& block : *blocks) {
        const auto type = string(block, QStringLiteral("type"));
        if (type == QLatin1String("text")) {
            const QString text = Text::trimWhitespace(stringOrEmpty(block, QStringLiteral("text")));
            if (!text.isEmpty())
                events.append(AgentEvent::Text{text});
        } else if (type == QLatin1String("tool_use")) {
            const QString name = string(block, QStringLiteral("name")).value_or(QStringLiteral("Tool"));
            const QJsonObject input = object(block, QStringLiteral("input")).value_or(QJsonObject());
            const auto givenId = string(block, QStringLiteral("id"));
            const QString id = givenId ? *givenId : JsonCoding::uuidText(QUuid::createUuid());
            events.append(AgentEvent::Tool{id, name, summary(input, name, cwd),
                                           payload(input, name, cwd)});
        }
    }
    return events;
}

QList<AgentEvent> userEvents(const QJsonObject& line)
{
    QList<AgentEvent> events;
    const auto blocks = contentBlocks(line);
    if (!blocks)
        return events;
    for (const QJsonObject& block : *blocks) {
        if (string(block, QStringLiteral("type")) != QLatin1String("tool_result"))
            continue;
        const auto id = string(block, QStringLiteral("tool_use_id"));
        if (!id)
            continue;
        events.append(AgentEvent::ToolOutput{*id, flatten(block.value(QStringLiteral("content"))),
                                             isTrue(block, QStringLiteral("is_error"))});
    }
    return events;
}

// A failed run often carries no "result" text; its reasons ("No conversation found with
// session ID: …", "Reached maximum number of turns (5)") are in "errors".
QString errorText(const QJsonObject& line)
{
    const QString result = stringOrEmpty(line, QStringLiteral("result"));
    if (!result.isEmpty())
        return result;
    QStringList reasons;
    for (const QJsonValue& v : line.value(QStringLiteral("errors")).toArray()) {
        if (v.isString())
            reasons.append(v.toString());
    }
    if (!reasons.isEmpty())
        return reasons.join(QLatin1Char('\n'));
    return string(line, QStringLiteral("subtype")).value_or(QStringLiteral("The run failed"));
}

std::optional<QString> resultSummary(const QJsonObject& line)
{
    QStringList parts;
    if (const auto ms = number(line, QStringLiteral("duration_ms"))) {
        // printf rounds halves to even ("%.0f" of 2.5 is "2"), unlike QString::number.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.0fs", *ms / 1000.0);
        parts.append(QString::fromLatin1(buffer));
    }
    if (const auto turns = integer(line, QStringLiteral("num_turns")))
        parts.append(QString::number(*turns) + (*turns == 1 ? QStringLiteral(" turn") : QStringLiteral(" turns")));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" \u00B7 "));
}

QList<AgentEvent> resultEvents(const QJsonObject& line)
{
    QList<AgentEvent> events;
    if (isTrue(line, QStringLiteral("is_error")))
        events.append(AgentEvent::Error{errorText(line)});
    events.append(AgentEvent::Finished{resultSummary(line)});
    return events;
}

TextEdit textEdit(const QJsonObject& object)
{
    return TextEdit{stringOrEmpty(object, QStringLiteral("old_string")),
                    stringOrEmpty(object, QStringLiteral("new_string"))};
}

} // namespace

QList<AgentEvent> parse(const QString& line, const QString& cwd)
{
    const auto json = JsonValues::parseObject(line);
    if (!json)
        return {};
    const auto type = string(*json, QStringLiteral("type"));
    if (!type)
        return {};
    if (*type == QLatin1String("system")) {
        const auto session = string(*json, QStringLiteral("session_id"));
        if (string(*json, QStringLiteral("subtype")) == QLatin1String("init") && session)
            return {AgentEvent::Session{*session}};
        return {};
    }
    if (*type == QLatin1String("assistant"))
        return assistantEvents(*json, cwd);
    if (*type == QLatin1String("user"))
        return userEvents(*json);
    if (*type == QLatin1String("result"))
        return resultEvents(*json);
    return {};
}

QString relativePath(const QString& path, const QString& cwd)
{
    if (!cwd.isEmpty() && path.startsWith(cwd + QLatin1Char('/')))
        return path.mid(cwd.size() + 1);
    return path;
}

QString summary(const QJsonObject& input, const QString& /*tool*/, const QString& cwd)
{
    if (const auto command = string(input, QStringLiteral("command")))
        return *command;
    if (const auto file = string(input, QStringLiteral("file_path")))
        return relativePath(*file, cwd);
    if (const auto notebook = string(input, QStringLiteral("notebook_path")))
        return relativePath(*notebook, cwd);
    if (const auto pattern = string(input, QStringLiteral("pattern"))) {
        if (const auto path = string(input, QStringLiteral("path")))
            return *pattern + QStringLiteral(" in ") + relativePath(*path, cwd);
        return *pattern;
    }
    for (const char* key : {"url", "query", "description"}) {
        if (const auto text = string(input, QLatin1String(key)))
            return *text;
    }
    // Qt keeps object keys sorted; the escaped slash matches what other writers of this
    // detail produce, and "/" only ever occurs inside strings of the output.
    QString json = QString::fromUtf8(QJsonDocument(input).toJson(QJsonDocument::Compact));
    json.replace(QLatin1Char('/'), QLatin1String("\\/"));
    return Text::prefix(json, 300);
}

std::optional<ToolPayload> payload(const QJsonObject& input, const QString& tool, const QString& cwd)
{
    const QString path = relativePath(stringOrEmpty(input, QStringLiteral("file_path")), cwd);
    if (tool == QLatin1String("Edit"))
        return ToolPayload::Edit{path, {textEdit(input)}};
    if (tool == QLatin1String("MultiEdit")) {
        QList<TextEdit> edits;
        for (const QJsonObject& e : objects(input, QStringLiteral("edits")).value_or(QList<QJsonObject>()))
            edits.append(textEdit(e));
        return ToolPayload::Edit{path, edits};
    }
    if (tool == QLatin1String("Write"))
        return ToolPayload::Write{path, stringOrEmpty(input, QStringLiteral("content"))};
    if (tool == QLatin1String("TodoWrite")) {
        QList<TodoItem> items;
        for (const QJsonObject& t : objects(input, QStringLiteral("todos")).value_or(QList<QJsonObject>())) {
            const QString text = string(t, QStringLiteral("content"))
                                     .value_or(stringOrEmpty(t, QStringLiteral("activeForm")));
            items.append(TodoItem{text, string(t, QStringLiteral("status")).value_or(QStringLiteral("pending"))});
        }
        return ToolPayload::Todos{items};
    }
    if (tool == QLatin1String("Bash")) {
        if (const auto command = string(input, QStringLiteral("command")))
            return ToolPayload::Command{*command};
    }
    return std::nullopt;
}

QString flatten(const QJsonValue& content)
{
    if (content.isString())
        return content.toString();
    const auto blocks = objects(content);
    if (!blocks)
        return {};
    QStringList texts;
    for (const QJsonObject& block : *blocks) {
        if (const auto text = string(block, QStringLiteral("text")))
            texts.append(*text);
    }
    return texts.join(QLatin1Char('\n'));
}

} // namespace ClaudeStream
