#include "core/agentstreams/ClaudeStream.h"

#include "shared/models/JsonCoding.h"
#include "shared/models/JsonValues.h"
#include "shared/text/Text.h"

#include <QJsonDocument>

#include <cstdio>

using namespace Qt::StringLiterals;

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
    const auto message = object(line, u"message"_s);
    if (!message)
        return std::nullopt;
    return objects(*message, u"content"_s);
}

QList<AgentEvent> assistantEvents(const QJsonObject& line, const QString& cwd)
{
    QList<AgentEvent> events;
    const auto blocks = contentBlocks(line);
    if (!blocks)
        return events;
    for (const QJsonObject& block : *blocks) {
        const auto type = string(block, u"type"_s);
        if (type == u"text"_s) {
            const QString text = Text::trimWhitespace(stringOrEmpty(block, u"text"_s));
            if (!text.isEmpty())
                events.append(AgentEvent::Text{text});
        } else if (type == u"tool_use"_s) {
            const QString name = string(block, u"name"_s).value_or(u"Tool"_s);
            const QJsonObject input = object(block, u"input"_s).value_or(QJsonObject());
            const auto givenId = string(block, u"id"_s);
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
        if (string(block, u"type"_s) != u"tool_result"_s)
            continue;
        const auto id = string(block, u"tool_use_id"_s);
        if (!id)
            continue;
        events.append(AgentEvent::ToolOutput{*id, flatten(block.value(u"content"_s)),
                                             isTrue(block, u"is_error"_s)});
    }
    return events;
}

// A failed run often carries no "result" text; its reasons ("No conversation found with
// session ID: …", "Reached maximum number of turns (5)") are in "errors".
QString errorText(const QJsonObject& line)
{
    const QString result = stringOrEmpty(line, u"result"_s);
    if (!result.isEmpty())
        return result;
    QStringList reasons;
    for (const QJsonValue& v : line.value(u"errors"_s).toArray()) {
        if (v.isString())
            reasons.append(v.toString());
    }
    if (!reasons.isEmpty())
        return reasons.join(u'\n');
    return string(line, u"subtype"_s).value_or(u"The run failed"_s);
}

std::optional<QString> resultSummary(const QJsonObject& line)
{
    QStringList parts;
    if (const auto ms = number(line, u"duration_ms"_s)) {
        // printf rounds halves to even ("%.0f" of 2.5 is "2"), unlike QString::number.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.0fs", *ms / 1000.0);
        parts.append(QString::fromLatin1(buffer));
    }
    if (const auto turns = integer(line, u"num_turns"_s))
        parts.append(QString::number(*turns) + (*turns == 1 ? u" turn"_s : u" turns"_s));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u" \u00B7 "_s);
}

QList<AgentEvent> resultEvents(const QJsonObject& line)
{
    QList<AgentEvent> events;
    if (isTrue(line, u"is_error"_s))
        events.append(AgentEvent::Error{errorText(line)});
    events.append(AgentEvent::Finished{resultSummary(line)});
    return events;
}

TextEdit textEdit(const QJsonObject& object)
{
    return TextEdit{stringOrEmpty(object, u"old_string"_s),
                    stringOrEmpty(object, u"new_string"_s)};
}

} // namespace

QList<AgentEvent> parse(const QString& line, const QString& cwd)
{
    return parse(QByteArrayView(line.toUtf8()), cwd);
}

QList<AgentEvent> parse(QByteArrayView line, const QString& cwd)
{
    const auto json = JsonValues::parseObject(line);
    if (!json)
        return {};
    const auto type = string(*json, u"type"_s);
    if (!type)
        return {};
    if (*type == u"system"_s) {
        const auto session = string(*json, u"session_id"_s);
        if (string(*json, u"subtype"_s) == u"init"_s && session)
            return {AgentEvent::Session{*session}};
        return {};
    }
    if (*type == u"assistant"_s)
        return assistantEvents(*json, cwd);
    if (*type == u"user"_s)
        return userEvents(*json);
    if (*type == u"result"_s)
        return resultEvents(*json);
    return {};
}

QString relativePath(const QString& path, const QString& cwd)
{
    if (!cwd.isEmpty() && path.startsWith(cwd + u'/'))
        return path.mid(cwd.size() + 1);
    return path;
}

QString summary(const QJsonObject& input, const QString& /*tool*/, const QString& cwd)
{
    if (const auto command = string(input, u"command"_s))
        return *command;
    if (const auto file = string(input, u"file_path"_s))
        return relativePath(*file, cwd);
    if (const auto notebook = string(input, u"notebook_path"_s))
        return relativePath(*notebook, cwd);
    if (const auto pattern = string(input, u"pattern"_s)) {
        if (const auto path = string(input, u"path"_s))
            return *pattern + u" in "_s + relativePath(*path, cwd);
        return *pattern;
    }
    for (const char* key : {"url", "query", "description"}) {
        if (const auto text = string(input, QLatin1StringView(key)))
            return *text;
    }
    // Qt keeps object keys sorted; the escaped slash matches what other writers of this
    // detail produce, and "/" only ever occurs inside strings of the output.
    QString json = QString::fromUtf8(QJsonDocument(input).toJson(QJsonDocument::Compact));
    json.replace(u'/', u"\\/"_s);
    return Text::prefix(json, 300);
}

std::optional<ToolPayload> payload(const QJsonObject& input, const QString& tool, const QString& cwd)
{
    const QString path = relativePath(stringOrEmpty(input, u"file_path"_s), cwd);
    if (tool == u"Edit"_s)
        return ToolPayload::Edit{path, {textEdit(input)}};
    if (tool == u"MultiEdit"_s) {
        QList<TextEdit> edits;
        for (const QJsonObject& e : objects(input, u"edits"_s).value_or(QList<QJsonObject>()))
            edits.append(textEdit(e));
        return ToolPayload::Edit{path, edits};
    }
    if (tool == u"Write"_s)
        return ToolPayload::Write{path, stringOrEmpty(input, u"content"_s)};
    if (tool == u"TodoWrite"_s) {
        QList<TodoItem> items;
        for (const QJsonObject& t : objects(input, u"todos"_s).value_or(QList<QJsonObject>())) {
            const QString text = string(t, u"content"_s)
                                     .value_or(stringOrEmpty(t, u"activeForm"_s));
            items.append(TodoItem{text, string(t, u"status"_s).value_or(u"pending"_s)});
        }
        return ToolPayload::Todos{items};
    }
    if (tool == u"Bash"_s) {
        if (const auto command = string(input, u"command"_s))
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
        if (const auto text = string(block, u"text"_s))
            texts.append(*text);
    }
    return texts.join(u'\n');
}

} // namespace ClaudeStream
