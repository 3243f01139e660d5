#pragma once

// Transcript items for the row tests: tool items folded from recorded and hand-written
// agent output the way a turn folds them (a call, then its result by id), and small
// hand-made items.

#include "core/agentstreams/ClaudeStream.h"
#include "core/agentstreams/CodexStream.h"
#include "shared/models/ChatItem.h"

#include <QFile>
#include <QList>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace RowFixtures {

inline QStringList lines(const QString& name)
{
    QFile file(QString::fromUtf8(QUILLMERE_FIXTURES "/agents/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

inline QList<ChatItem> fold(const QList<AgentEvent>& events)
{
    QList<ChatItem> items;
    for (const AgentEvent& event : events) {
        if (const auto* tool = event.get<AgentEvent::Tool>()) {
            auto it = std::find_if(items.begin(), items.end(), [&](const ChatItem& i) { return i.toolID == tool->id; });
            if (it == items.end()) {
                items.append(ChatItem{});
                it = items.end() - 1;
                it->kind = ChatItem::Kind::tool;
                it->toolID = tool->id;
            }
            it->text = tool->title;
            it->detail = tool->detail;
            it->payload = tool->payload;
        } else if (const auto* output = event.get<AgentEvent::ToolOutput>()) {
            for (ChatItem& item : items) {
                if (item.toolID == output->id) {
                    item.output = output->output;
                    item.failed = output->failed;
                }
            }
        }
    }
    return items;
}

// Every tool item of the recorded and hand-written Claude Code turns and the recorded
// Codex turn, in order.
inline QList<ChatItem> recordedTools()
{
    using namespace Qt::StringLiterals;
    QList<AgentEvent> claude;
    for (const QString& line : lines(u"claude/turn-tools.stdout"_s))
        claude += ClaudeStream::parse(line, u"/tmp/agrec/crepo"_s);
    for (const QString& line : lines(u"claude/handwritten.jsonl"_s))
        claude += ClaudeStream::parse(line, u"/home/dev/Quillmere/workspaces/app/lima"_s);
    QList<AgentEvent> codex;
    for (const QString& line : lines(u"codex/exec-tools.stdout"_s))
        codex += CodexStream::parse(line);
    return fold(claude) + fold(codex);
}

// The first recorded tool item whose payload is of the case `Case` (or has none).
template <typename Case>
inline ChatItem recordedWith()
{
    for (const ChatItem& item : recordedTools()) {
        if constexpr (std::is_void_v<Case>) {
            if (!item.payload)
                return item;
        } else if (item.payload && item.payload->is<Case>()) {
            return item;
        }
    }
    qFatal("no recorded tool item of that payload");
}

inline ChatItem item(ChatItem::Kind kind, const QString& text)
{
    ChatItem i;
    i.kind = kind;
    i.text = text;
    return i;
}

// Shows `row` in a column of `width`, as a list would place it, and waits until it is
// laid out.
// The row stays the caller's: it is taken out of the window again at the end.
struct Host {
    QWidget window;
    QPointer<QWidget> row;
    explicit Host(QWidget* shown, int width) : row(shown)
    {
        shown->setParent(&window);
        window.resize(width, shown->heightForWidth(width));
        shown->setGeometry(0, 0, width, shown->heightForWidth(width));
        shown->show();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    ~Host()
    {
        if (row)
            row->setParent(nullptr);
    }
};

} // namespace RowFixtures
