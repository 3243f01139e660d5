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

QString stringOrEmpty(const QJsonObject& object, QLatin1StringView key)
{
    return string(object, key).value_or(QString());
}

// "message" → "content" as a list of blocks, when both have the expected shape.
std::optional<QList<QJsonObject>> contentBlocks(const QJsonObject& line)
{
    const auto message = object(line, "message"_L1);
    if (!message)
        return std::nullopt;
    return objects(*message, "content"_L1);
}

QList<AgentEvent> assistantEvents(const QJsonObject& line, const QString& cwd)
{
    QList<AgentEvent> events;
    const auto blocks = contentBlocks(line);
    if (!blocks)
        return events;
    for (const QJsonObject& block : *blocks) {
        const auto type = string(block, "type"_L1);
        if (type == u"text"_s) {
            const QString text = Text::trimWhitespace(stringOrEmpty(block, "text"_L1));
            if (!text.isEmpty())
                events.append(AgentEvent::Text{text});
        } else if (type == u"tool_use"_s) {
            const QString name = string(block, "name"_L1).value_or(u"Tool"_s);
            const QJsonObject input = object(block, "input"_L1).value_or(QJsonObject());
            const auto givenId = string(block, "id"_L1);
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
        if (string(block, "type"_L1) != u"tool_result"_s)
            continue;
        const auto id = string(block, "tool_use_id"_L1);
        if (!id)
            continue;
        events.append(AgentEvent::ToolOutput{*id, flatten(block.value("content"_L1)),
                                             isTrue(block, "is_error"_L1)});
    }
    return events;
}

// A failed run often carries no "result" text; its reasons ("No conversation found with
// session ID: …", "Reached maximum number of turns (5)") are in "errors".
QString errorText(const QJsonObject& line)
{
    const QString result = stringOrEmpty(line, "result"_L1);
    if (!result.isEmpty())
        return result;
    QStringList reasons;
    for (const QJsonValue& v : line.value("errors"_L1).toArray()) {
        if (v.isString())
            reasons.append(v.toString());
    }
    if (!reasons.isEmpty())
        return reasons.join(u'\n');
    return string(line, "subtype"_L1).value_or(u"The run failed"_s);
}

std::optional<QString> resultSummary(const QJsonObject& line)
{
    QStringList parts;
    if (const auto ms = number(line, "duration_ms"_L1)) {
        // printf rounds halves to even ("%.0f" of 2.5 is "2"), unlike QString::number.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.0fs", *ms / 1000.0);
        parts.append(QString::fromLatin1(buffer));
    }
    if (const auto turns = integer(line, "num_turns"_L1))
        parts.append(QString::number(*turns) + (*turns == 1 ? u" turn"_s : u" turns"_s));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u" \u00B7 "_s);
}

QList<AgentEvent> resultEvents(const QJsonObject& line)
{
    QList<AgentEvent> events;
    if (isTrue(line, "is_error"_L1))
        events.append(AgentEvent::Error{errorText(line)});
    events.append(AgentEvent::Finished{resultSummary(line)});
    return events;
}

TextEdit textEdit(const QJsonObject& object)
{
    return TextEdit{stringOrEmpty(object, "old_string"_L1),
                    stringOrEmpty(object, "new_string"_L1)};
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
    const auto type = string(*json, "type"_L1);
    if (!type)
        return {};
    if (*type == u"system"_s) {
        const auto session = string(*json, "session_id"_L1);
        if (string(*json, "subtype"_L1) == u"init"_s && session)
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
    if (const auto command = string(input, "command"_L1))
        return *command;
    if (const auto file = string(input, "file_path"_L1))
        return relativePath(*file, cwd);
    if (const auto notebook = string(input, "notebook_path"_L1))
        return relativePath(*notebook, cwd);
    if (const auto pattern = string(input, "pattern"_L1)) {
        if (const auto path = string(input, "path"_L1))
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
    const QString path = relativePath(stringOrEmpty(input, "file_path"_L1), cwd);
    if (tool == u"Edit"_s)
        return ToolPayload::Edit{path, {textEdit(input)}};
    if (tool == u"MultiEdit"_s) {
        QList<TextEdit> edits;
        for (const QJsonObject& e : objects(input, "edits"_L1).value_or(QList<QJsonObject>()))
            edits.append(textEdit(e));
        return ToolPayload::Edit{path, edits};
    }
    if (tool == u"Write"_s)
        return ToolPayload::Write{path, stringOrEmpty(input, "content"_L1)};
    if (tool == u"TodoWrite"_s) {
        QList<TodoItem> items;
        for (const QJsonObject& t : objects(input, "todos"_L1).value_or(QList<QJsonObject>())) {
            const QString text = string(t, "content"_L1)
                                     .value_or(stringOrEmpty(t, "activeForm"_L1));
            items.append(TodoItem{text, string(t, "status"_L1).value_or(u"pending"_s)});
        }
        return ToolPayload::Todos{items};
    }
    if (tool == u"Bash"_s) {
        if (const auto command = string(input, "command"_L1))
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
        if (const auto text = string(block, "text"_L1))
            texts.append(*text);
    }
    return texts.join(u'\n');
}

} // namespace ClaudeStream
