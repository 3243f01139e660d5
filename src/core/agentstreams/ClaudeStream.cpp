/*
 * Translates one line of Claude Code's JSON output into agent events. parse() reads the line and
 * picks a function by its top-level "type": assistant lines give texts and tool calls, user lines
 * give tool results, and a result line gives the end of the run, after an error if it failed.
 * Nothing is remembered between lines, so only the id carried by both events ties a tool's output
 * to its call. Unreadable lines and other types give an empty list.
 */
#include "core/agentstreams/ClaudeStream.h"

#include "core/agentstreams/JsonLine.h"
#include "shared/models/JsonCoding.h"
#include "shared/text/Text.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace ClaudeStream {
namespace {

using Value = JsonLine::Value;

QString summary(Value input, const QString& cwd)
{
    if (auto command = input["command"_L1].string())
        return *std::move(command);
    if (const auto file = input["file_path"_L1].string())
        return relativePath(*file, cwd);
    if (const auto notebook = input["notebook_path"_L1].string())
        return relativePath(*notebook, cwd);
    if (auto pattern = input["pattern"_L1].string()) {
        if (const auto path = input["path"_L1].string())
            return *pattern + u" in "_s + relativePath(*path, cwd);
        return *std::move(pattern);
    }
    for (const char* key : {"url", "query", "description"}) {
        if (auto text = input[QLatin1StringView(key)].string())
            return *std::move(text);
    }
    // Qt keeps object keys sorted; the escaped slash matches what other writers of this
    // detail produce, and "/" only ever occurs inside strings of the output. The input
    // is read as a whole only here, where it is shown as JSON.
    QJsonObject object;
    // An input that is not an object leaves `object` empty, and the detail reads {}.
    if (input.isObject()) {
        // fromRawData() wraps the bytes without copying them, so they have to stay valid until
        // fromJson() has returned.
        const QByteArrayView text = input.text();
        object = QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size())).object();
    }
    QString json = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    json.replace(u'/', u"\\/"_s);
    // The cut comes after the escaping, so an escaped slash counts as two characters, and a
    // shortened detail may no longer parse as JSON.
    return Text::prefix(json, 300);
}

TextEdit textEdit(Value edit)
{
    return TextEdit{edit["old_string"_L1].stringOr(), edit["new_string"_L1].stringOr()};
}

// The structured form of the tools handled below, kept beside the summary. The names are matched
// exactly; for any other tool the result is nullopt and the summary has to do.
std::optional<ToolPayload> payload(Value input, const QString& tool, const QString& cwd)
{
    const auto path = [&] { return relativePath(input["file_path"_L1].stringOr(), cwd); };
    if (tool == u"Edit"_s)
        return ToolPayload::Edit{path(), {textEdit(input)}};
    if (tool == u"MultiEdit"_s) {
        QList<TextEdit> edits;
        // A missing or malformed list still gives an Edit with its path, only without edits.
        if (const Value list = input["edits"_L1]; list.isArrayOfObjects()) {
            for (const Value e : list)
                edits.append(textEdit(e));
        }
        return ToolPayload::Edit{path(), edits};
    }
    if (tool == u"Write"_s)
        return ToolPayload::Write{path(), input["content"_L1].stringOr()};
    if (tool == u"TodoWrite"_s) {
        QList<TodoItem> items;
        if (const Value todos = input["todos"_L1]; todos.isArrayOfObjects()) {
            for (const Value t : todos) {
                // "activeForm" stands in only when "content" is not a string.
                QString text = t["content"_L1].string().value_or(t["activeForm"_L1].stringOr());
                items.append(TodoItem{std::move(text), t["status"_L1].stringOr(u"pending"_s)});
            }
        }
        return ToolPayload::Todos{items};
    }
    if (tool == u"Bash"_s) {
        // Without a command string this falls through to nullopt rather than giving an empty
        // command.
        if (auto command = input["command"_L1].string())
            return ToolPayload::Command{*std::move(command)};
    }
    return std::nullopt;
}

// The text of a tool result's "content": a string as it is, or the "text" of each block.
QString flatten(Value content)
{
    if (content.isString())
        return *content.string();
    if (!content.isArrayOfObjects())
        return {};
    QStringList texts;
    // Blocks without a "text" string add nothing, not even an empty line: the texts a and b around
    // such a block give a and b on two adjacent lines.
    for (const Value block : content) {
        if (auto text = block["text"_L1].string())
            texts.append(*std::move(text));
    }
    return texts.join(u'\n');
}

// "message" → "content" as a list of blocks, when both have the expected shape.
Value contentBlocks(Value line)
{
    // Callers loop over the result without a check, so a line of the wrong shape simply gives no
    // events.
    const Value blocks = line["message"_L1]["content"_L1];
    return blocks.isArrayOfObjects() ? blocks : Value();
}

// Events keep the order of the blocks, so text and tool calls appear as the agent produced them.
// Block types other than these two are skipped.
QList<AgentEvent> assistantEvents(Value line, const QString& cwd)
{
    QList<AgentEvent> events;
    for (const Value block : contentBlocks(line)) {
        const Value type = block["type"_L1];
        if (type.is("text"_L1)) {
            QString text = Text::trimWhitespace(block["text"_L1].stringOr());
            if (!text.isEmpty())
                events.append(AgentEvent::Text{std::move(text)});
        } else if (type.is("tool_use"_L1)) {
            const QString name = block["name"_L1].stringOr(u"Tool"_s);
            // A missing or malformed input reads as an empty one.
            const Value input = block["input"_L1];
            const Value object = input.isObject() ? input : Value();
            auto givenId = block["id"_L1].string();
            // A call without an id gets a fresh one, so that it can still be told apart from other
            // calls.
            QString id = givenId ? *std::move(givenId) : JsonCoding::uuidText(QUuid::createUuid());
            events.append(AgentEvent::Tool{std::move(id), name, summary(object, cwd), payload(object, name, cwd)});
        }
    }
    return events;
}

QList<AgentEvent> userEvents(Value line)
{
    QList<AgentEvent> events;
    for (const Value block : contentBlocks(line)) {
        if (!block["type"_L1].is("tool_result"_L1))
            continue;
        // Without an id nothing would say which call the output belongs to, so the block is
        // dropped.
        auto id = block["tool_use_id"_L1].string();
        if (!id)
            continue;
        events.append(AgentEvent::ToolOutput{*std::move(id), flatten(block["content"_L1]), block["is_error"_L1].isTrue()});
    }
    return events;
}

// A failed run often carries no "result" text; its reasons ("No conversation found with
// session ID: …", "Reached maximum number of turns (5)") are in "errors".
QString errorText(Value line)
{
    QString result = line["result"_L1].stringOr();
    if (!result.isEmpty())
        return result;
    QStringList reasons;
    // The reasons are strings, hence isArray() and not isArrayOfObjects() as elsewhere; items that
    // are not strings are skipped.
    if (const Value errors = line["errors"_L1]; errors.isArray()) {
        for (const Value v : errors) {
            if (auto reason = v.string())
                reasons.append(*std::move(reason));
        }
    }
    if (!reasons.isEmpty())
        return reasons.join(u'\n');
    // The last resort is the raw "subtype", and a fixed text when that is missing too.
    return line["subtype"_L1].stringOr(u"The run failed"_s);
}

// Each part is optional: 12600 ms and 3 turns give "13s · 3 turns", 1 turn alone gives "1 turn",
// and neither gives nullopt.
std::optional<QString> resultSummary(Value line)
{
    QStringList parts;
    if (const auto ms = line["duration_ms"_L1].number()) {
        // printf rounds halves to even ("%.0f" of 2.5 is "2"), unlike QString::number.
        char buffer[64];
        // snprintf() cuts an absurdly large number to the buffer's size and still terminates it.
        std::snprintf(buffer, sizeof buffer, "%.0fs", *ms / 1000.0);
        parts.append(QString::fromLatin1(buffer));
    }
    if (const auto turns = line["num_turns"_L1].integer())
        parts.append(QString::number(*turns) + (*turns == 1 ? u" turn"_s : u" turns"_s));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u" \u00B7 "_s);
}

// Finished comes last and is sent for failed runs too, so the receiver learns of the end either
// way.
QList<AgentEvent> resultEvents(Value line)
{
    QList<AgentEvent> events;
    if (line["is_error"_L1].isTrue())
        events.append(AgentEvent::Error{errorText(line)});
    events.append(AgentEvent::Finished{resultSummary(line)});
    return events;
}

} // namespace

QList<AgentEvent> parse(const QString& line, const QString& cwd)
{
    // The temporary UTF-8 bytes last until the whole return expression has been evaluated, so the
    // view stays valid throughout the inner call.
    return parse(QByteArrayView(line.toUtf8()), cwd);
}

QList<AgentEvent> parse(QByteArrayView line, const QString& cwd)
{
    JsonLine json;
    if (!json.read(line))
        return {};
    const Value root = json.root();
    const Value type = root["type"_L1];
    if (type.is("system"_L1)) {
        auto session = root["session_id"_L1].string();
        // Only an "init" line that carries a session id starts a session; other system lines are
        // ignored.
        if (root["subtype"_L1].is("init"_L1) && session)
            return {AgentEvent::Session{*std::move(session)}};
        return {};
    }
    if (type.is("assistant"_L1))
        return assistantEvents(root, cwd);
    if (type.is("user"_L1))
        return userEvents(root);
    if (type.is("result"_L1))
        return resultEvents(root);
    return {};
}

QString relativePath(const QString& path, const QString& cwd)
{
    // The added slash keeps siblings out: in /w/app, /w/app/src/a.c becomes src/a.c, but
    // /w/app2/a.c stays whole. With an empty cwd the prefix would be "/" alone, and absolute paths
    // would lose their leading slash, hence the first test.
    if (!cwd.isEmpty() && path.startsWith(cwd + u'/'))
        return path.mid(cwd.size() + 1);
    return path;
}

} // namespace ClaudeStream
